// The browser interfaces the shell programs against: environment, controller, view,
// settings and web resource requests, as COM interfaces. The stand-in runtime
// (platform/webview2) implements them; the interface identifiers are defined there.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <unknwn.h>
#include <eventtoken.h>

// Declares an interface name with its identifier: IID_<name> for plain lookups and
// __uuidof(<name>) for the smart references.
#define WEBVIEW2_DECLARE_INTERFACE(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    struct name;                                                                  \
    DEFINE_GUID(IID_##name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8);           \
    __CRT_UUID_DECL(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)

WEBVIEW2_DECLARE_INTERFACE(ICoreWebView2EnvironmentOptions,
    0x177c7358, 0x1834, 0x41b4, 0xbd, 0xfa, 0x22, 0x2c, 0x67, 0x7b, 0x96, 0x27);
WEBVIEW2_DECLARE_INTERFACE(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
    0xd04cb5f4, 0x73b7, 0x4cc5, 0xa0, 0xcd, 0x40, 0x73, 0x60, 0xd6, 0x54, 0xe0);
WEBVIEW2_DECLARE_INTERFACE(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
    0xa685f022, 0xae9b, 0x4771, 0xa0, 0x0b, 0xd1, 0xfc, 0x9d, 0xa4, 0x7a, 0x05);
WEBVIEW2_DECLARE_INTERFACE(ICoreWebView2DocumentTitleChangedEventHandler,
    0x89fbcf6a, 0x3942, 0x4d42, 0xb4, 0x99, 0x2c, 0x15, 0x5b, 0x71, 0x02, 0x15);
WEBVIEW2_DECLARE_INTERFACE(ICoreWebView2WebResourceRequestedEventHandler,
    0x145a9845, 0x70e1, 0x44af, 0x9a, 0x0c, 0xa7, 0x5a, 0xce, 0x24, 0xe0, 0x4e);
WEBVIEW2_DECLARE_INTERFACE(ICoreWebView2Environment,
    0xe599f1ce, 0x78c1, 0x4df2, 0xa6, 0xe9, 0xa5, 0x25, 0x5b, 0xb8, 0x87, 0x28);
WEBVIEW2_DECLARE_INTERFACE(ICoreWebView2Controller,
    0x5f25875a, 0xd599, 0x4b3c, 0x8b, 0x7c, 0xb4, 0xca, 0xb5, 0x69, 0xaa, 0x9e);
WEBVIEW2_DECLARE_INTERFACE(ICoreWebView2,
    0x22e5cf43, 0x1e6e, 0x4bd4, 0x97, 0x15, 0x6f, 0xb8, 0x2a, 0x05, 0x36, 0xc6);
WEBVIEW2_DECLARE_INTERFACE(ICoreWebView2Settings,
    0x9ab431d2, 0x299d, 0x4f01, 0x92, 0xf5, 0x04, 0xda, 0x67, 0xd8, 0x6f, 0x86);
WEBVIEW2_DECLARE_INTERFACE(ICoreWebView2Settings2,
    0xee9a0f68, 0xf46c, 0x4e32, 0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a);
WEBVIEW2_DECLARE_INTERFACE(ICoreWebView2HttpRequestHeaders,
    0xf2a328cf, 0x610d, 0x4ab3, 0x8c, 0x71, 0x6e, 0x1c, 0x0e, 0x48, 0xb5, 0x4e);
WEBVIEW2_DECLARE_INTERFACE(ICoreWebView2WebResourceRequest,
    0x9d99d154, 0x2bee, 0x4710, 0xad, 0x64, 0x72, 0xf4, 0xac, 0x7f, 0xeb, 0x76);
WEBVIEW2_DECLARE_INTERFACE(ICoreWebView2WebResourceRequestedEventArgs,
    0xac15b54d, 0xe2cb, 0x47e3, 0xaf, 0x30, 0xc9, 0xb6, 0x1e, 0x0a, 0xf6, 0x6b);

enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT {
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT = 1,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET = 2,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE = 3,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT = 4,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH = 5,
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER = 6,
};

// Options of the environment; the shell never passes any.
struct ICoreWebView2EnvironmentOptions : public IUnknown {};

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(
        HRESULT errorCode, ICoreWebView2Environment* createdEnvironment) = 0;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(
        HRESULT errorCode, ICoreWebView2Controller* createdController) = 0;
};

struct ICoreWebView2DocumentTitleChangedEventHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};

struct ICoreWebView2WebResourceRequestedEventHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(
        ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

struct ICoreWebView2Environment : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
};

// Hosts the view in a window; bounds are in the parent's client coordinates.
struct ICoreWebView2Controller : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

// Strings handed out (uri, title) are allocated with CoTaskMemAlloc; the caller frees
// them with CoTaskMemFree.
struct ICoreWebView2 : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR htmlContent) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(
        ICoreWebView2DocumentTitleChangedEventHandler* eventHandler,
        EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* eventHandler,
        EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;
};

struct ICoreWebView2Settings : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* isScriptEnabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL isScriptEnabled) = 0;
};

struct ICoreWebView2Settings2 : public ICoreWebView2Settings {
    virtual HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* userAgent) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR userAgent) = 0;
};

// Header names compare case-insensitively; GetHeader hands out a CoTaskMemAlloc copy.
struct ICoreWebView2HttpRequestHeaders : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) = 0;
};

struct ICoreWebView2WebResourceRequest : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) = 0;
};

struct ICoreWebView2WebResourceRequestedEventArgs : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResourceContext(
        COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) = 0;
};

// Starts creating an environment; the handler is invoked once, later, from the calling
// thread's message loop.
STDAPI CreateCoreWebView2EnvironmentWithOptions(PCWSTR browserExecutableFolder,
    PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);
