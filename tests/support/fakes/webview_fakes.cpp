#include "webview_fakes.h"

#include <algorithm>
#include <cstring>

namespace {

bool SameHeaderName(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

LPWSTR CoTaskMemCopy(const std::wstring& text)
{
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (copy != nullptr) {
        std::memcpy(copy, text.c_str(), bytes);
    }
    return copy;
}

void Record(std::wstring call)
{
    FakeCalls().push_back(std::move(call));
}

template <typename Interface>
HRESULT HandOut(HRESULT result, Interface* object, Interface** out)
{
    *out = object;
    if (object != nullptr) {
        object->AddRef();
    }
    return result;
}

} // namespace

std::vector<std::wstring>& FakeCalls()
{
    static std::vector<std::wstring> calls;
    return calls;
}

ULONG ReferenceCount(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

HRESULT FakeSettings::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_ICoreWebView2Settings2)) {
        ++settings2Queries;
        Record(L"settings.QueryInterface(Settings2)");
        if (!offersSettings2) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<ICoreWebView2Settings2*>(this);
        AddRef();
        return S_OK;
    }
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2Settings)) {
        *object = static_cast<ICoreWebView2Settings*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT FakeSettings::get_IsScriptEnabled(BOOL* isScriptEnabled)
{
    *isScriptEnabled = TRUE;
    return S_OK;
}

HRESULT FakeSettings::put_IsScriptEnabled(BOOL)
{
    Record(L"settings.put_IsScriptEnabled");
    return S_OK;
}

HRESULT FakeSettings::get_UserAgent(LPWSTR* value)
{
    *value = CoTaskMemCopy(userAgent);
    return S_OK;
}

HRESULT FakeSettings::put_UserAgent(LPCWSTR value)
{
    Record(L"settings.put_UserAgent(" + std::wstring(value) + L")");
    if (SUCCEEDED(putUserAgentResult)) {
        userAgent = value;
    }
    return putUserAgentResult;
}

HRESULT FakeHeaders::GetHeader(LPCWSTR name, LPWSTR* value)
{
    const auto values = ValuesOf(name);
    *value = values.empty() ? nullptr : CoTaskMemCopy(values.front());
    return values.empty() ? E_INVALIDARG : S_OK;
}

HRESULT FakeHeaders::Contains(LPCWSTR name, BOOL* contains)
{
    *contains = ValuesOf(name).empty() ? FALSE : TRUE;
    return S_OK;
}

HRESULT FakeHeaders::SetHeader(LPCWSTR name, LPCWSTR value)
{
    Record(L"headers.SetHeader(" + std::wstring(name) + L", " + value + L")");
    for (auto& header : headers) {
        if (SameHeaderName(header.first, name)) {
            header.second = value;
            return S_OK;
        }
    }
    headers.emplace_back(name, value);
    return S_OK;
}

HRESULT FakeHeaders::RemoveHeader(LPCWSTR name)
{
    Record(L"headers.RemoveHeader(" + std::wstring(name) + L")");
    std::erase_if(headers, [name](const auto& header) { return SameHeaderName(header.first, name); });
    return S_OK;
}

std::vector<std::wstring> FakeHeaders::ValuesOf(const std::wstring& name) const
{
    std::vector<std::wstring> values;
    for (const auto& header : headers) {
        if (SameHeaderName(header.first, name)) {
            values.push_back(header.second);
        }
    }
    return values;
}

HRESULT FakeRequest::get_Uri(LPWSTR* uri)
{
    *uri = CoTaskMemCopy(L"https://pasar.example/");
    return S_OK;
}

HRESULT FakeRequest::get_Method(LPWSTR* method)
{
    *method = CoTaskMemCopy(L"GET");
    return S_OK;
}

HRESULT FakeRequest::get_Headers(ICoreWebView2HttpRequestHeaders** out)
{
    Record(L"request.get_Headers");
    return HandOut(getHeadersResult, headers, out);
}

HRESULT FakeRequestArgs::get_Request(ICoreWebView2WebResourceRequest** out)
{
    Record(L"args.get_Request");
    return HandOut(getRequestResult, request, out);
}

HRESULT FakeRequestArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context)
{
    *context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
    return S_OK;
}

HRESULT FakeWebView::get_Settings(ICoreWebView2Settings** out)
{
    Record(L"view.get_Settings");
    return HandOut(getSettingsResult, settings, out);
}

HRESULT FakeWebView::get_Source(LPWSTR* uri)
{
    Record(L"view.get_Source");
    *uri = CoTaskMemCopy(source.c_str());
    return S_OK;
}

HRESULT FakeWebView::Navigate(LPCWSTR uri)
{
    Record(L"view.Navigate(" + std::wstring(uri) + L")");
    return S_OK;
}

HRESULT FakeWebView::NavigateToString(LPCWSTR htmlContent)
{
    Record(L"view.NavigateToString(" + std::to_wstring(std::wcslen(htmlContent)) + L")");
    return S_OK;
}

template <typename Handler>
HRESULT FakeWebView::AddHandler(
    HandlerRegistrations<Handler>& handlers, const wchar_t* kind, Handler* handler, EventRegistrationToken* token)
{
    Record(L"view.add_" + std::wstring(kind));
    token->value = ++m_lastToken;
    handlers.push_back(HandlerRegistration<Handler>{token->value, Microsoft::WRL::ComPtr<Handler>(handler)});
    return S_OK;
}

template <typename Handler>
HRESULT FakeWebView::RemoveHandler(
    HandlerRegistrations<Handler>& handlers, const wchar_t* kind, EventRegistrationToken token)
{
    Record(L"view.remove_" + std::wstring(kind) + L"(" + std::to_wstring(token.value) + L")");
    TakeRegistration(handlers, token.value);
    return S_OK;
}

HRESULT FakeWebView::add_ProcessFailed(
    ICoreWebView2ProcessFailedEventHandler* eventHandler, EventRegistrationToken* token)
{
    return AddHandler(processFailedHandlers, L"ProcessFailed", eventHandler, token);
}

HRESULT FakeWebView::remove_ProcessFailed(EventRegistrationToken token)
{
    return RemoveHandler(processFailedHandlers, L"ProcessFailed", token);
}

HRESULT FakeWebView::Reload()
{
    Record(L"view.Reload");
    return S_OK;
}

HRESULT FakeWebView::add_DocumentTitleChanged(
    ICoreWebView2DocumentTitleChangedEventHandler* eventHandler, EventRegistrationToken* token)
{
    return AddHandler(titleHandlers, L"DocumentTitleChanged", eventHandler, token);
}

HRESULT FakeWebView::remove_DocumentTitleChanged(EventRegistrationToken token)
{
    return RemoveHandler(titleHandlers, L"DocumentTitleChanged", token);
}

HRESULT FakeWebView::get_DocumentTitle(LPWSTR* out)
{
    Record(L"view.get_DocumentTitle");
    *out = handsOutTitle ? CoTaskMemCopy(title) : nullptr;
    return getDocumentTitleResult;
}

HRESULT FakeWebView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext)
{
    Record(
        L"view.AddWebResourceRequestedFilter(" + std::wstring(uri) + L", " + std::to_wstring(resourceContext) + L")");
    filters.emplace_back(uri, resourceContext);
    return S_OK;
}

HRESULT FakeWebView::RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext)
{
    Record(L"view.RemoveWebResourceRequestedFilter(" + std::wstring(uri) + L")");
    std::erase_if(filters, [&](const auto& filter) { return filter.first == uri && filter.second == resourceContext; });
    return S_OK;
}

HRESULT FakeWebView::add_WebResourceRequested(
    ICoreWebView2WebResourceRequestedEventHandler* eventHandler, EventRegistrationToken* token)
{
    return AddHandler(requestHandlers, L"WebResourceRequested", eventHandler, token);
}

HRESULT FakeWebView::remove_WebResourceRequested(EventRegistrationToken token)
{
    return RemoveHandler(requestHandlers, L"WebResourceRequested", token);
}

HRESULT FakeController::get_Bounds(RECT* out)
{
    *out = bounds.empty() ? RECT{} : bounds.back();
    return S_OK;
}

HRESULT FakeController::put_Bounds(RECT rect)
{
    Record(L"controller.put_Bounds(" + std::to_wstring(rect.left) + L"," + std::to_wstring(rect.top) + L","
        + std::to_wstring(rect.right) + L"," + std::to_wstring(rect.bottom) + L")");
    bounds.push_back(rect);
    return S_OK;
}

HRESULT FakeController::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason)
{
    Record(L"controller.MoveFocus(" + std::to_wstring(static_cast<int>(reason)) + L")");
    return S_OK;
}

HRESULT FakeController::get_CoreWebView2(ICoreWebView2** out)
{
    Record(L"controller.get_CoreWebView2");
    return HandOut(S_OK, view, out);
}

HRESULT FakeController::Close()
{
    Record(L"controller.Close");
    ++closeCalls;
    return S_OK;
}

HRESULT FakeEnvironment::CreateCoreWebView2Controller(
    HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* completedHandler)
{
    Record(L"environment.CreateCoreWebView2Controller");
    parents.push_back(parentWindow);
    handler = wil::com_ptr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(completedHandler);
    return S_OK;
}
