// The controller: hosts the view's window in the shell's window, places it and
// gives the page its size.
#pragma once

#include <memory>

#include "WebView2.h"
#include "com_support.h"
#include "core_webview.h"
#include "runtime.h"
#include "view_window.h"

namespace webview_standin {

class Controller final : public ComObject<ICoreWebView2Controller>, private ThreadBound {
public:
    // view is null when the runtime is told to offer none; then the page is only held.
    Controller(std::shared_ptr<Runtime> runtime, std::shared_ptr<ViewWindow> window, ComPtr<CoreWebView> view) noexcept
        : m_runtime(std::move(runtime)), m_window(std::move(window)), m_view(std::move(view))
    {
    }

    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) override;
    HRESULT STDMETHODCALLTYPE Close() override;

private:
    // Another thread's call, or the browser has ended (ERROR_INVALID_STATE); S_OK otherwise.
    HRESULT Refusal() const noexcept;

    std::shared_ptr<Runtime> m_runtime;
    std::shared_ptr<ViewWindow> m_window;
    ComPtr<CoreWebView> m_view;
    RECT m_bounds{};
};

} // namespace webview_standin
