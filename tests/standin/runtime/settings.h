// The view's settings: script switch, user agent, which the engine's network layer puts
// on every request (Network.setUserAgentOverride), and the runtime's own keys.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "WebView2.h"
#include "com_support.h"
#include "runtime.h"

namespace webview_standin {

class Settings final : public ComObject<ICoreWebView2Settings3, ICoreWebView2Settings2, ICoreWebView2Settings>,
                       private ThreadBound {
public:
    // applyUserAgent hands a new user agent to the engine.
    Settings(std::shared_ptr<Runtime> runtime, std::wstring defaultUserAgent,
        std::function<void(const std::wstring&)> applyUserAgent)
        : m_runtime(std::move(runtime)), m_defaultUserAgent(defaultUserAgent), m_userAgent(std::move(defaultUserAgent)),
          m_applyUserAgent(std::move(applyUserAgent))
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* isScriptEnabled) override;
    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL isScriptEnabled) override;
    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* userAgent) override;
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR userAgent) override;
    HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* areBrowserAcceleratorKeysEnabled) override;
    HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL areBrowserAcceleratorKeysEnabled) override;

    // Whether the runtime takes its own keys and buttons (history, reload, zoom).
    bool AcceleratorKeysEnabled() const noexcept { return m_acceleratorKeysEnabled != FALSE; }

private:
    std::shared_ptr<Runtime> m_runtime;
    BOOL m_scriptEnabled = TRUE;
    BOOL m_acceleratorKeysEnabled = TRUE;
    std::wstring m_defaultUserAgent; // the engine's own
    std::wstring m_userAgent;
    std::function<void(const std::wstring&)> m_applyUserAgent;
};

} // namespace webview_standin
