/*
 * Answers settings calls from values held in the object and passes each accepted user agent to the
 * engine through the callback given at construction. The getters and setters check the calling
 * thread before they touch arguments or state. Injected faults act in two places: QueryInterface
 * can hide the newer interface, and put_UserAgent can refuse a value.
 */
#include "settings.h"

namespace webview_standin {

HRESULT Settings::QueryInterface(REFIID iid, void** object)
{
    // Requests for other interfaces still go to the base class, so with this fault a caller keeps
    // the script switch and loses just the user agent.
    if (m_runtime->config.faults.noSettings2 && IsEqualIID(iid, IID_ICoreWebView2Settings2)) {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(iid, object);
}

HRESULT Settings::get_IsScriptEnabled(BOOL* isScriptEnabled)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    if (isScriptEnabled == nullptr) {
        return E_POINTER;
    }
    *isScriptEnabled = m_scriptEnabled;
    return S_OK;
}

HRESULT Settings::put_IsScriptEnabled(BOOL isScriptEnabled)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    // Any non-zero BOOL is stored as TRUE, so putting 2 reads back as 1.
    m_scriptEnabled = isScriptEnabled ? TRUE : FALSE;
    return S_OK;
}

HRESULT Settings::get_UserAgent(LPWSTR* userAgent)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    return CopyToTaskMemory(m_userAgent, userAgent);
}

HRESULT Settings::put_UserAgent(LPCWSTR userAgent)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    return ComBoundary([&] {
        HRESULT hr = S_OK;
        if (userAgent == nullptr) {
            hr = E_INVALIDARG;
        } else if (m_runtime->config.faults.rejectUserAgent) {
            hr = E_ACCESSDENIED;
        } else {
            // An empty user agent brings back the engine's own.
            m_userAgent = *userAgent == L'\0' ? m_defaultUserAgent : userAgent;
            m_applyUserAgent(m_userAgent);
        }
        // Recorded after the attempt, so null and refused values are journalled too, with their
        // error. An exception from the callback skips this line.
        m_runtime->Record(JournalLine("settings.userAgent").StringOrNull("value", userAgent).Status("hr", hr));
        return hr;
    });
}

} // namespace webview_standin
