// The runtime's methods that the test doubles of the browser do not offer. Each double
// derives from Unimplemented<Interface>, which answers these slots with E_NOTIMPL, and
// declares only the methods it implements.
#pragma once

#include <WebView2.h>

#define WEBVIEW2_UNIMPLEMENTED(name)                                                                                   \
    HRESULT STDMETHODCALLTYPE name() override                                                                          \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }

template <typename Interface>
struct Unimplemented : Interface {
};

template <>
struct Unimplemented<ICoreWebView2Controller> : ICoreWebView2Controller {
    WEBVIEW2_UNIMPLEMENTED(get_IsVisible)
    WEBVIEW2_UNIMPLEMENTED(put_IsVisible)
    WEBVIEW2_UNIMPLEMENTED(get_ZoomFactor)
    WEBVIEW2_UNIMPLEMENTED(put_ZoomFactor)
    WEBVIEW2_UNIMPLEMENTED(add_ZoomFactorChanged)
    WEBVIEW2_UNIMPLEMENTED(remove_ZoomFactorChanged)
    WEBVIEW2_UNIMPLEMENTED(SetBoundsAndZoomFactor)
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(
        ICoreWebView2MoveFocusRequestedEventHandler*, EventRegistrationToken*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override { return E_NOTIMPL; }
    WEBVIEW2_UNIMPLEMENTED(add_AcceleratorKeyPressed)
    WEBVIEW2_UNIMPLEMENTED(remove_AcceleratorKeyPressed)
    WEBVIEW2_UNIMPLEMENTED(get_ParentWindow)
    WEBVIEW2_UNIMPLEMENTED(put_ParentWindow)
    WEBVIEW2_UNIMPLEMENTED(NotifyParentWindowPositionChanged)
};

template <>
struct Unimplemented<ICoreWebView2> : ICoreWebView2 {
    WEBVIEW2_UNIMPLEMENTED(add_NavigationStarting)
    WEBVIEW2_UNIMPLEMENTED(remove_NavigationStarting)
    WEBVIEW2_UNIMPLEMENTED(add_ContentLoading)
    WEBVIEW2_UNIMPLEMENTED(remove_ContentLoading)
    WEBVIEW2_UNIMPLEMENTED(add_SourceChanged)
    WEBVIEW2_UNIMPLEMENTED(remove_SourceChanged)
    WEBVIEW2_UNIMPLEMENTED(add_HistoryChanged)
    WEBVIEW2_UNIMPLEMENTED(remove_HistoryChanged)
    WEBVIEW2_UNIMPLEMENTED(add_NavigationCompleted)
    WEBVIEW2_UNIMPLEMENTED(remove_NavigationCompleted)
    WEBVIEW2_UNIMPLEMENTED(add_FrameNavigationStarting)
    WEBVIEW2_UNIMPLEMENTED(remove_FrameNavigationStarting)
    WEBVIEW2_UNIMPLEMENTED(add_FrameNavigationCompleted)
    WEBVIEW2_UNIMPLEMENTED(remove_FrameNavigationCompleted)
    WEBVIEW2_UNIMPLEMENTED(add_ScriptDialogOpening)
    WEBVIEW2_UNIMPLEMENTED(remove_ScriptDialogOpening)
    WEBVIEW2_UNIMPLEMENTED(add_PermissionRequested)
    WEBVIEW2_UNIMPLEMENTED(remove_PermissionRequested)
    WEBVIEW2_UNIMPLEMENTED(AddScriptToExecuteOnDocumentCreated)
    WEBVIEW2_UNIMPLEMENTED(RemoveScriptToExecuteOnDocumentCreated)
    WEBVIEW2_UNIMPLEMENTED(ExecuteScript)
    WEBVIEW2_UNIMPLEMENTED(CapturePreview)
    WEBVIEW2_UNIMPLEMENTED(PostWebMessageAsJson)
    WEBVIEW2_UNIMPLEMENTED(PostWebMessageAsString)
    WEBVIEW2_UNIMPLEMENTED(add_WebMessageReceived)
    WEBVIEW2_UNIMPLEMENTED(remove_WebMessageReceived)
    WEBVIEW2_UNIMPLEMENTED(CallDevToolsProtocolMethod)
    WEBVIEW2_UNIMPLEMENTED(get_BrowserProcessId)
    WEBVIEW2_UNIMPLEMENTED(get_CanGoBack)
    WEBVIEW2_UNIMPLEMENTED(get_CanGoForward)
    WEBVIEW2_UNIMPLEMENTED(GoBack)
    WEBVIEW2_UNIMPLEMENTED(GoForward)
    WEBVIEW2_UNIMPLEMENTED(GetDevToolsProtocolEventReceiver)
    WEBVIEW2_UNIMPLEMENTED(Stop)
    WEBVIEW2_UNIMPLEMENTED(add_NewWindowRequested)
    WEBVIEW2_UNIMPLEMENTED(remove_NewWindowRequested)
    WEBVIEW2_UNIMPLEMENTED(AddHostObjectToScript)
    WEBVIEW2_UNIMPLEMENTED(RemoveHostObjectFromScript)
    WEBVIEW2_UNIMPLEMENTED(OpenDevToolsWindow)
    WEBVIEW2_UNIMPLEMENTED(add_ContainsFullScreenElementChanged)
    WEBVIEW2_UNIMPLEMENTED(remove_ContainsFullScreenElementChanged)
    WEBVIEW2_UNIMPLEMENTED(get_ContainsFullScreenElement)
};

// The settings' slots before the user agent, shared by both versions of the settings.
#define WEBVIEW2_UNIMPLEMENTED_SETTINGS                                                                                \
    WEBVIEW2_UNIMPLEMENTED(get_IsWebMessageEnabled)                                                                    \
    WEBVIEW2_UNIMPLEMENTED(put_IsWebMessageEnabled)                                                                    \
    WEBVIEW2_UNIMPLEMENTED(get_AreDefaultScriptDialogsEnabled)                                                         \
    WEBVIEW2_UNIMPLEMENTED(put_AreDefaultScriptDialogsEnabled)                                                         \
    WEBVIEW2_UNIMPLEMENTED(get_IsStatusBarEnabled)                                                                     \
    WEBVIEW2_UNIMPLEMENTED(put_IsStatusBarEnabled)                                                                     \
    WEBVIEW2_UNIMPLEMENTED(get_AreDevToolsEnabled)                                                                     \
    WEBVIEW2_UNIMPLEMENTED(put_AreDevToolsEnabled)                                                                     \
    WEBVIEW2_UNIMPLEMENTED(get_AreDefaultContextMenusEnabled)                                                          \
    WEBVIEW2_UNIMPLEMENTED(put_AreDefaultContextMenusEnabled)                                                          \
    WEBVIEW2_UNIMPLEMENTED(get_AreHostObjectsAllowed)                                                                  \
    WEBVIEW2_UNIMPLEMENTED(put_AreHostObjectsAllowed)                                                                  \
    WEBVIEW2_UNIMPLEMENTED(get_IsZoomControlEnabled)                                                                   \
    WEBVIEW2_UNIMPLEMENTED(put_IsZoomControlEnabled)                                                                   \
    WEBVIEW2_UNIMPLEMENTED(get_IsBuiltInErrorPageEnabled)                                                              \
    WEBVIEW2_UNIMPLEMENTED(put_IsBuiltInErrorPageEnabled)

template <>
struct Unimplemented<ICoreWebView2Settings2> : ICoreWebView2Settings2 {
    WEBVIEW2_UNIMPLEMENTED_SETTINGS
};

template <>
struct Unimplemented<ICoreWebView2Settings3> : ICoreWebView2Settings3 {
    WEBVIEW2_UNIMPLEMENTED_SETTINGS
};

template <>
struct Unimplemented<ICoreWebView2HttpRequestHeaders> : ICoreWebView2HttpRequestHeaders {
    WEBVIEW2_UNIMPLEMENTED(GetHeaders)
};

template <>
struct Unimplemented<ICoreWebView2WebResourceRequest> : ICoreWebView2WebResourceRequest {
    WEBVIEW2_UNIMPLEMENTED(put_Uri)
    WEBVIEW2_UNIMPLEMENTED(put_Method)
    WEBVIEW2_UNIMPLEMENTED(get_Content)
    WEBVIEW2_UNIMPLEMENTED(put_Content)
};

template <>
struct Unimplemented<ICoreWebView2WebResourceRequestedEventArgs> : ICoreWebView2WebResourceRequestedEventArgs {
    WEBVIEW2_UNIMPLEMENTED(get_Response)
    WEBVIEW2_UNIMPLEMENTED(put_Response)
    WEBVIEW2_UNIMPLEMENTED(GetDeferral)
};

#undef WEBVIEW2_UNIMPLEMENTED_SETTINGS
#undef WEBVIEW2_UNIMPLEMENTED
