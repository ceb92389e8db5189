// The view: the current document (address and title), its navigations and its
// events. Lives on the environment's thread; only navigation workers run elsewhere,
// and they reach the view through a weak anchor, so a view released meanwhile just
// drops their results.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "WebView2.h"
#include "com_support.h"
#include "handler_registration.h"
#include "http_fetch.h"
#include "runtime.h"
#include "settings.h"
#include "view_window.h"

namespace webview_standin {

class CoreWebView final : public ComObject<ICoreWebView2> {
public:
    CoreWebView(std::shared_ptr<Runtime> runtime, std::shared_ptr<ViewWindow> window);

    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR htmlContent) override;
    HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(
        ICoreWebView2DocumentTitleChangedEventHandler* eventHandler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override;
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) override;
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) override;
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* eventHandler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override;

private:
    ~CoreWebView() override;

    struct Anchor {
        CoreWebView* view;
    };

    struct Filter {
        std::wstring uri;
        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
    };

    template <typename Handler>
    HRESULT AddHandler(
        HandlerRegistrations<Handler>& handlers, const wchar_t* kind, Handler* handler, EventRegistrationToken* token);
    template <typename Handler>
    HRESULT RemoveHandler(HandlerRegistrations<Handler>& handlers, const wchar_t* kind, EventRegistrationToken token);
    // Invokes the handlers registered now, skipping any that an earlier one removed.
    template <typename Handler, typename Args>
    void Raise(const HandlerRegistrations<Handler>& handlers, Args* args);

    void StartNavigation(std::wstring url);
    void SendRequest(unsigned long long navigation, const std::wstring& url, int redirects);
    void OnFetchCompleted(unsigned long long navigation, const std::wstring& url, int redirects, FetchResult result);
    void ApplyDocument(std::wstring_view html);
    bool IsReported(std::wstring_view url, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const;
    void ShowDocument();

    std::shared_ptr<Runtime> m_runtime;
    std::shared_ptr<ViewWindow> m_window;
    ComPtr<Settings> m_settings;
    std::shared_ptr<Anchor> m_anchor;
    std::wstring m_source = L"about:blank";
    std::wstring m_title;
    // Each navigation gets the next number; work of an older one is dropped.
    unsigned long long m_navigation = 0;
    HandlerRegistrations<ICoreWebView2DocumentTitleChangedEventHandler> m_titleHandlers;
    HandlerRegistrations<ICoreWebView2WebResourceRequestedEventHandler> m_requestHandlers;
    std::vector<Filter> m_filters;
};

} // namespace webview_standin
