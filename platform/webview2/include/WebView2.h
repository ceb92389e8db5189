// The browser runtime's interfaces as the shell uses them, with the runtime's own
// identifiers and vtable order: the installed runtime answers QueryInterface only for
// these identifiers and is called by slot. Every method is declared up to the last one
// that the shell (or a test double of the runtime) calls or implements; those carry
// their full signatures, the slots before them only their names.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <unknwn.h>
#include <eventtoken.h>

// Declares an interface name with its identifier: IID_<name> for plain lookups and
// __uuidof(<name>) for the smart references.
#define WEBVIEW2_DECLARE_INTERFACE(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)                                    \
    struct name;                                                                                                       \
    DEFINE_GUID(IID_##name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8);                                                \
    __CRT_UUID_DECL(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)

// A method that nothing here calls: it only keeps the later methods in their slots.
#define WEBVIEW2_UNUSED_SLOT(name) virtual HRESULT STDMETHODCALLTYPE name() = 0

WEBVIEW2_DECLARE_INTERFACE(
    ICoreWebView2Environment, 0xb96d755e, 0x0319, 0x4e92, 0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc);
WEBVIEW2_DECLARE_INTERFACE(
    ICoreWebView2Controller, 0x4d00c0d1, 0x9434, 0x4eb6, 0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f);
WEBVIEW2_DECLARE_INTERFACE(ICoreWebView2, 0x76eceacb, 0x0462, 0x4d94, 0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e);
WEBVIEW2_DECLARE_INTERFACE(
    ICoreWebView2Settings, 0xe562e4f0, 0xd7fa, 0x43ac, 0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00);
WEBVIEW2_DECLARE_INTERFACE(
    ICoreWebView2Settings2, 0xee9a0f68, 0xf46c, 0x4e32, 0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a);
WEBVIEW2_DECLARE_INTERFACE(
    ICoreWebView2Settings3, 0xfdb5ab74, 0xaf33, 0x4854, 0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba);
WEBVIEW2_DECLARE_INTERFACE(
    ICoreWebView2HttpRequestHeaders, 0xe86cac0e, 0x5523, 0x465c, 0xb5, 0x36, 0x8f, 0xb9, 0xfc, 0x8c, 0x8c, 0x60);
WEBVIEW2_DECLARE_INTERFACE(
    ICoreWebView2WebResourceRequest, 0x97055cd4, 0x512c, 0x4264, 0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5);
WEBVIEW2_DECLARE_INTERFACE(ICoreWebView2WebResourceRequestedEventArgs, 0x453e667f, 0x12c7, 0x49d4, 0xbe, 0x6d, 0xdd,
    0xbe, 0x79, 0x56, 0xf5, 0x7a);
WEBVIEW2_DECLARE_INTERFACE(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, 0x4e8a3389, 0xc9d8, 0x4bd2, 0xb6,
    0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d);
WEBVIEW2_DECLARE_INTERFACE(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, 0x6c4819f3, 0xc9b7, 0x4260, 0x81,
    0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c);
WEBVIEW2_DECLARE_INTERFACE(ICoreWebView2DocumentTitleChangedEventHandler, 0xf5f2b923, 0x953e, 0x4042, 0x9f, 0x95, 0xf3,
    0xa1, 0x18, 0xe1, 0xaf, 0xd4);
WEBVIEW2_DECLARE_INTERFACE(ICoreWebView2WebResourceRequestedEventHandler, 0xab00b74c, 0x15f1, 0x4646, 0x80, 0xe8, 0xe7,
    0x63, 0x41, 0xd2, 0x5d, 0x71);
WEBVIEW2_DECLARE_INTERFACE(
    ICoreWebView2EnvironmentOptions, 0x2fde08a8, 0x1e9a, 0x4766, 0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5);
WEBVIEW2_DECLARE_INTERFACE(
    ICoreWebView2FocusChangedEventHandler, 0x05ea24bd, 0x6452, 0x4926, 0x90, 0x14, 0x4b, 0x82, 0xb4, 0x98, 0x13, 0x5d);
WEBVIEW2_DECLARE_INTERFACE(ICoreWebView2MoveFocusRequestedEventHandler, 0x69035451, 0x6dc7, 0x4cb8, 0x9b, 0xce, 0xb2,
    0xbd, 0x70, 0xad, 0x28, 0x9f);
WEBVIEW2_DECLARE_INTERFACE(ICoreWebView2MoveFocusRequestedEventArgs, 0x2d6aa13b, 0x3839, 0x4a15, 0x92, 0xfc, 0xd8, 0x8b,
    0x3c, 0x0d, 0x9c, 0x9d);

enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT {
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT = 1,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET = 2,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE = 3,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA = 4,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT = 5,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT = 6,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST = 7,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH = 8,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK = 9,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE = 10,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET = 11,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST = 12,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE = 13,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING = 14,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT = 15,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER = 16,
};

// Where MoveFocus puts the focus in the page: where it was (programmatic), or at its
// first or last element, as Tab and Shift+Tab enter it.
enum COREWEBVIEW2_MOVE_FOCUS_REASON {
    COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
    COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
    COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};

// Options of the environment; the shell never passes any.
struct ICoreWebView2EnvironmentOptions : public IUnknown {};

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Environment* createdEnvironment) = 0;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Controller* createdController) = 0;
};

struct ICoreWebView2DocumentTitleChangedEventHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};

struct ICoreWebView2WebResourceRequestedEventHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args)
        = 0;
};

// The view gained or lost the keyboard focus; args is null.
struct ICoreWebView2FocusChangedEventHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Controller* sender, IUnknown* args) = 0;
};

struct ICoreWebView2MoveFocusRequestedEventArgs : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_MOVE_FOCUS_REASON* reason) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};

// The focus is about to leave the page by Tab or Shift+Tab.
struct ICoreWebView2MoveFocusRequestedEventHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(
        ICoreWebView2Controller* sender, ICoreWebView2MoveFocusRequestedEventArgs* args)
        = 0;
};

struct ICoreWebView2Environment : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler)
        = 0;
};

// Hosts the view in a window; bounds are in the parent's client coordinates.
struct ICoreWebView2Controller : public IUnknown {
    WEBVIEW2_UNUSED_SLOT(get_IsVisible);
    WEBVIEW2_UNUSED_SLOT(put_IsVisible);
    virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
    WEBVIEW2_UNUSED_SLOT(get_ZoomFactor);
    WEBVIEW2_UNUSED_SLOT(put_ZoomFactor);
    WEBVIEW2_UNUSED_SLOT(add_ZoomFactorChanged);
    WEBVIEW2_UNUSED_SLOT(remove_ZoomFactorChanged);
    WEBVIEW2_UNUSED_SLOT(SetBoundsAndZoomFactor);
    // Puts the keyboard focus on the view's window and into its page.
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(
        ICoreWebView2MoveFocusRequestedEventHandler* eventHandler, EventRegistrationToken* token)
        = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_GotFocus(
        ICoreWebView2FocusChangedEventHandler* eventHandler, EventRegistrationToken* token)
        = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_LostFocus(
        ICoreWebView2FocusChangedEventHandler* eventHandler, EventRegistrationToken* token)
        = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) = 0;
    WEBVIEW2_UNUSED_SLOT(add_AcceleratorKeyPressed);
    WEBVIEW2_UNUSED_SLOT(remove_AcceleratorKeyPressed);
    WEBVIEW2_UNUSED_SLOT(get_ParentWindow);
    WEBVIEW2_UNUSED_SLOT(put_ParentWindow);
    WEBVIEW2_UNUSED_SLOT(NotifyParentWindowPositionChanged);
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;
};

// Strings handed out (uri, title) are allocated with CoTaskMemAlloc; the caller frees
// them with CoTaskMemFree.
struct ICoreWebView2 : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR htmlContent) = 0;
    WEBVIEW2_UNUSED_SLOT(add_NavigationStarting);
    WEBVIEW2_UNUSED_SLOT(remove_NavigationStarting);
    WEBVIEW2_UNUSED_SLOT(add_ContentLoading);
    WEBVIEW2_UNUSED_SLOT(remove_ContentLoading);
    WEBVIEW2_UNUSED_SLOT(add_SourceChanged);
    WEBVIEW2_UNUSED_SLOT(remove_SourceChanged);
    WEBVIEW2_UNUSED_SLOT(add_HistoryChanged);
    WEBVIEW2_UNUSED_SLOT(remove_HistoryChanged);
    WEBVIEW2_UNUSED_SLOT(add_NavigationCompleted);
    WEBVIEW2_UNUSED_SLOT(remove_NavigationCompleted);
    WEBVIEW2_UNUSED_SLOT(add_FrameNavigationStarting);
    WEBVIEW2_UNUSED_SLOT(remove_FrameNavigationStarting);
    WEBVIEW2_UNUSED_SLOT(add_FrameNavigationCompleted);
    WEBVIEW2_UNUSED_SLOT(remove_FrameNavigationCompleted);
    WEBVIEW2_UNUSED_SLOT(add_ScriptDialogOpening);
    WEBVIEW2_UNUSED_SLOT(remove_ScriptDialogOpening);
    WEBVIEW2_UNUSED_SLOT(add_PermissionRequested);
    WEBVIEW2_UNUSED_SLOT(remove_PermissionRequested);
    WEBVIEW2_UNUSED_SLOT(add_ProcessFailed);
    WEBVIEW2_UNUSED_SLOT(remove_ProcessFailed);
    WEBVIEW2_UNUSED_SLOT(AddScriptToExecuteOnDocumentCreated);
    WEBVIEW2_UNUSED_SLOT(RemoveScriptToExecuteOnDocumentCreated);
    WEBVIEW2_UNUSED_SLOT(ExecuteScript);
    WEBVIEW2_UNUSED_SLOT(CapturePreview);
    WEBVIEW2_UNUSED_SLOT(Reload);
    WEBVIEW2_UNUSED_SLOT(PostWebMessageAsJson);
    WEBVIEW2_UNUSED_SLOT(PostWebMessageAsString);
    WEBVIEW2_UNUSED_SLOT(add_WebMessageReceived);
    WEBVIEW2_UNUSED_SLOT(remove_WebMessageReceived);
    WEBVIEW2_UNUSED_SLOT(CallDevToolsProtocolMethod);
    WEBVIEW2_UNUSED_SLOT(get_BrowserProcessId);
    WEBVIEW2_UNUSED_SLOT(get_CanGoBack);
    WEBVIEW2_UNUSED_SLOT(get_CanGoForward);
    WEBVIEW2_UNUSED_SLOT(GoBack);
    WEBVIEW2_UNUSED_SLOT(GoForward);
    WEBVIEW2_UNUSED_SLOT(GetDevToolsProtocolEventReceiver);
    WEBVIEW2_UNUSED_SLOT(Stop);
    WEBVIEW2_UNUSED_SLOT(add_NewWindowRequested);
    WEBVIEW2_UNUSED_SLOT(remove_NewWindowRequested);
    virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(
        ICoreWebView2DocumentTitleChangedEventHandler* eventHandler, EventRegistrationToken* token)
        = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
    WEBVIEW2_UNUSED_SLOT(AddHostObjectToScript);
    WEBVIEW2_UNUSED_SLOT(RemoveHostObjectFromScript);
    WEBVIEW2_UNUSED_SLOT(OpenDevToolsWindow);
    WEBVIEW2_UNUSED_SLOT(add_ContainsFullScreenElementChanged);
    WEBVIEW2_UNUSED_SLOT(remove_ContainsFullScreenElementChanged);
    WEBVIEW2_UNUSED_SLOT(get_ContainsFullScreenElement);
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* eventHandler, EventRegistrationToken* token)
        = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext)
        = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext)
        = 0;
};

struct ICoreWebView2Settings : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* isScriptEnabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL isScriptEnabled) = 0;
    WEBVIEW2_UNUSED_SLOT(get_IsWebMessageEnabled);
    WEBVIEW2_UNUSED_SLOT(put_IsWebMessageEnabled);
    WEBVIEW2_UNUSED_SLOT(get_AreDefaultScriptDialogsEnabled);
    WEBVIEW2_UNUSED_SLOT(put_AreDefaultScriptDialogsEnabled);
    WEBVIEW2_UNUSED_SLOT(get_IsStatusBarEnabled);
    WEBVIEW2_UNUSED_SLOT(put_IsStatusBarEnabled);
    WEBVIEW2_UNUSED_SLOT(get_AreDevToolsEnabled);
    WEBVIEW2_UNUSED_SLOT(put_AreDevToolsEnabled);
    WEBVIEW2_UNUSED_SLOT(get_AreDefaultContextMenusEnabled);
    WEBVIEW2_UNUSED_SLOT(put_AreDefaultContextMenusEnabled);
    WEBVIEW2_UNUSED_SLOT(get_AreHostObjectsAllowed);
    WEBVIEW2_UNUSED_SLOT(put_AreHostObjectsAllowed);
    WEBVIEW2_UNUSED_SLOT(get_IsZoomControlEnabled);
    WEBVIEW2_UNUSED_SLOT(put_IsZoomControlEnabled);
    WEBVIEW2_UNUSED_SLOT(get_IsBuiltInErrorPageEnabled);
    WEBVIEW2_UNUSED_SLOT(put_IsBuiltInErrorPageEnabled);
};

struct ICoreWebView2Settings2 : public ICoreWebView2Settings {
    virtual HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* userAgent) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR userAgent) = 0;
};

// The runtime's own keys (history, reload, zoom, ...): on by default.
struct ICoreWebView2Settings3 : public ICoreWebView2Settings2 {
    virtual HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* areBrowserAcceleratorKeysEnabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL areBrowserAcceleratorKeysEnabled) = 0;
};

// Header names compare case-insensitively; GetHeader hands out a CoTaskMemAlloc copy.
struct ICoreWebView2HttpRequestHeaders : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0;
    WEBVIEW2_UNUSED_SLOT(GetHeaders);
    virtual HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) = 0;
};

struct ICoreWebView2WebResourceRequest : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    WEBVIEW2_UNUSED_SLOT(put_Uri);
    virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
    WEBVIEW2_UNUSED_SLOT(put_Method);
    WEBVIEW2_UNUSED_SLOT(get_Content);
    WEBVIEW2_UNUSED_SLOT(put_Content);
    virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) = 0;
};

struct ICoreWebView2WebResourceRequestedEventArgs : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
    WEBVIEW2_UNUSED_SLOT(get_Response);
    WEBVIEW2_UNUSED_SLOT(put_Response);
    WEBVIEW2_UNUSED_SLOT(GetDeferral);
    virtual HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) = 0;
};

#undef WEBVIEW2_UNUSED_SLOT

// Finds the browser runtime (a fixed-version folder, or the installed runtime by its
// release channels) and starts creating an environment in it; the runtime invokes the
// handler once, later, from the calling thread's message loop. With no runtime found
// it returns HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) and never calls the handler.
STDAPI CreateCoreWebView2EnvironmentWithOptions(PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);
