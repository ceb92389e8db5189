// The view's methods that the shell calls, as every double of the view (the stand-in's
// and the tests' recording fake) declares them; Unimplemented<ICoreWebView2> answers the
// others.
#pragma once

#include <WebView2.h>

#define WEBVIEW2_VIEW_METHODS                                                                                          \
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;                                 \
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;                                                        \
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;                                                          \
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR htmlContent) override;                                          \
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(                                                                       \
        ICoreWebView2ProcessFailedEventHandler* eventHandler, EventRegistrationToken* token) override;                 \
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override;                             \
    HRESULT STDMETHODCALLTYPE Reload() override;                                                                       \
    HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(                                                                \
        ICoreWebView2DocumentTitleChangedEventHandler* eventHandler, EventRegistrationToken* token) override;          \
    HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) override;                      \
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override;                                               \
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(                                                           \
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) override;                                      \
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(                                                        \
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) override;                                      \
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(                                                                \
        ICoreWebView2WebResourceRequestedEventHandler* eventHandler, EventRegistrationToken* token) override;          \
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override;
