/*
 * Holds a view's script switch, user agent and accelerator-key switch, and passes a new user agent
 * on to the engine. Every getter and setter checks the calling thread before it touches a field,
 * as no lock guards them. Changes to the user agent and the accelerator keys also go to the
 * journal.
 */
#include "settings.h"

namespace webview_standin {

HRESULT Settings::QueryInterface(REFIID iid, void** object)
{
    // Settings that lack the user agent lack the later version too.
    if (m_runtime->config.faults.noSettings2
        && (IsEqualIID(iid, IID_ICoreWebView2Settings2) || IsEqualIID(iid, IID_ICoreWebView2Settings3))) {
        // COM wants the out pointer nulled when an interface is refused, so it has to be checked
        // before that write.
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
    // Any non-zero BOOL is stored as TRUE, so the getter returns exactly TRUE or FALSE.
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
        // Null is refused before the test for an empty string below reads the first character.
        if (userAgent == nullptr) {
            hr = E_INVALIDARG;
        } else if (m_runtime->config.faults.rejectUserAgent) {
            hr = E_ACCESSDENIED;
        } else {
            // An empty user agent brings back the engine's own.
            m_userAgent = *userAgent == L'\0' ? m_defaultUserAgent : userAgent;
            // Receives the agent now in force, which for an empty argument is the default and not
            // the empty string.
            m_applyUserAgent(m_userAgent);
        }
        // Refused calls are recorded too, with the argument as passed and the resulting status.
        m_runtime->Record(JournalLine("settings.userAgent").StringOrNull("value", userAgent).Status("hr", hr));
        return hr;
    });
}

HRESULT Settings::get_AreBrowserAcceleratorKeysEnabled(BOOL* areBrowserAcceleratorKeysEnabled)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    if (areBrowserAcceleratorKeysEnabled == nullptr) {
        return E_POINTER;
    }
    *areBrowserAcceleratorKeysEnabled = m_acceleratorKeysEnabled;
    return S_OK;
}

HRESULT Settings::put_AreBrowserAcceleratorKeysEnabled(BOOL areBrowserAcceleratorKeysEnabled)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    // Stored before the journal is written, so the switch holds even if recording fails.
    m_acceleratorKeysEnabled = areBrowserAcceleratorKeysEnabled ? TRUE : FALSE;
    return ComBoundary([&] {
        m_runtime->Record(
            JournalLine("settings.browserAcceleratorKeys").Boolean("enabled", m_acceleratorKeysEnabled != FALSE));
        return S_OK;
    });
}

} // namespace webview_standin
