// The view's settings: script switch and user agent.
#pragma once

#include <memory>
#include <string>

#include "WebView2.h"
#include "com_support.h"
#include "runtime.h"

namespace webview_standin {

inline constexpr wchar_t kDefaultUserAgent[] = L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) LumoraStandIn/1.0";

class Settings final : public ComObject<ICoreWebView2Settings2, ICoreWebView2Settings> {
public:
    explicit Settings(std::shared_ptr<Runtime> runtime) noexcept : m_runtime(std::move(runtime)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* isScriptEnabled) override;
    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL isScriptEnabled) override;
    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* userAgent) override;
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR userAgent) override;

    // The user agent that requests carry.
    const std::wstring& UserAgent() const noexcept { return m_userAgent; }

private:
    std::shared_ptr<Runtime> m_runtime;
    BOOL m_scriptEnabled = TRUE;
    std::wstring m_userAgent = kDefaultUserAgent;
};

} // namespace webview_standin
