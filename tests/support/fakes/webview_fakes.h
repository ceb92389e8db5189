// Small stand-ins for the browser interfaces that record every call and count AddRef
// and Release, so that tests can check both what the shell asked for and that it gave
// back every reference it took. Each fake starts with one reference, the test's own,
// and is never deleted through Release: a balanced fake ends with exactly one.
#pragma once

#include <WebView2.h>

#include <string>
#include <utility>
#include <vector>

#include <com_object.h>

#include "handler_registration.h"
#include "view_methods.h"
#include "webview2_unimplemented.h"
#include "wil/com.h"

// Every call on any fake, in order, as "object.Method(arguments)".
std::vector<std::wstring>& FakeCalls();

template <typename Interface>
class FakeComObject : public ComObject<Unimplemented<Interface>, Interface> {
public:
    ~FakeComObject() override = default;

    // Counted, never deleted: the test owns the fake.
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        ++addRefCalls;
        return static_cast<ULONG>(++references);
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ++releaseCalls;
        return static_cast<ULONG>(--references);
    }

    LONG references = 1;
    int addRefCalls = 0;
    int releaseCalls = 0;
};

class FakeSettings final : public FakeComObject<ICoreWebView2Settings2> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* isScriptEnabled) override;
    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL isScriptEnabled) override;
    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* userAgent) override;
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR userAgent) override;

    bool offersSettings2 = true;
    HRESULT putUserAgentResult = S_OK;
    int settings2Queries = 0;
    std::wstring userAgent;
};

class FakeHeaders final : public FakeComObject<ICoreWebView2HttpRequestHeaders> {
public:
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override;
    // Replaces the value of the first header of that name, or appends one.
    HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override;
    // Removes every header of that name.
    HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override;

    // Values of the headers of that name (compared case-insensitively), in order.
    std::vector<std::wstring> ValuesOf(const std::wstring& name) const;

    std::vector<std::pair<std::wstring, std::wstring>> headers;
};

class FakeRequest final : public FakeComObject<ICoreWebView2WebResourceRequest> {
public:
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override;
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override;

    ICoreWebView2HttpRequestHeaders* headers = nullptr;
    HRESULT getHeadersResult = S_OK;
};

class FakeRequestArgs final : public FakeComObject<ICoreWebView2WebResourceRequestedEventArgs> {
public:
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override;
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;

    ICoreWebView2WebResourceRequest* request = nullptr;
    HRESULT getRequestResult = S_OK;
};

class FakeWebView final : public FakeComObject<ICoreWebView2> {
public:
    WEBVIEW2_VIEW_METHODS

    ICoreWebView2Settings* settings = nullptr;
    HRESULT getSettingsResult = S_OK;

    std::wstring source = L"about:blank";

    // get_DocumentTitle hands out a CoTaskMemAlloc copy of `title` (also when failing, if
    // set to do so).
    HRESULT getDocumentTitleResult = S_OK;
    bool handsOutTitle = true;
    std::wstring title;

    std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters;
    HandlerRegistrations<ICoreWebView2DocumentTitleChangedEventHandler> titleHandlers;
    HandlerRegistrations<ICoreWebView2WebResourceRequestedEventHandler> requestHandlers;
    HandlerRegistrations<ICoreWebView2ProcessFailedEventHandler> processFailedHandlers;

private:
    // Records "view.add_<kind>" and "view.remove_<kind>(<token>)".
    template <typename Handler>
    HRESULT AddHandler(
        HandlerRegistrations<Handler>& handlers, const wchar_t* kind, Handler* handler, EventRegistrationToken* token);
    template <typename Handler>
    HRESULT RemoveHandler(HandlerRegistrations<Handler>& handlers, const wchar_t* kind, EventRegistrationToken token);

    INT64 m_lastToken = 100;
};

class FakeController final : public FakeComObject<ICoreWebView2Controller> {
public:
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    // Records "controller.MoveFocus(<reason>)".
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) override;
    HRESULT STDMETHODCALLTYPE Close() override;

    ICoreWebView2* view = nullptr;
    std::vector<RECT> bounds;
    int closeCalls = 0;
};

class FakeEnvironment final : public FakeComObject<ICoreWebView2Environment> {
public:
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;

    std::vector<HWND> parents;
    wil::com_ptr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler;
};

// The current reference count of a COM object, read through one AddRef and Release.
ULONG ReferenceCount(IUnknown* object);
