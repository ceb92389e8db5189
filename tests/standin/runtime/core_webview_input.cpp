// The view's input: the focus, the mouse and the keys that reach the view's window go
// to the page as the engine's input events; the runtime's own keys and buttons
// (history, reload, zoom) it runs itself while the settings leave them on.
#include "core_webview.h"

#include <algorithm>
#include <utility>

#include "text/utf8.h"

namespace webview_standin {

namespace {

// Focuses the page's first or last element that the keyboard reaches, as Tab and
// Shift+Tab enter it.
constexpr char kFocusEdgeScript[] = R"js((last) => {
  const reachable = [...document.querySelectorAll(
    'a[href], area[href], button, input, select, textarea, iframe, [tabindex], [contenteditable]')]
    .filter((element) => element.tabIndex >= 0 && !element.disabled && element.getClientRects().length > 0);
  const element = last ? reachable[reachable.length - 1] : reachable[0];
  if (element) element.focus();
})js";

const wchar_t* CommandName(BrowserCommand command)
{
    switch (command) {
    case BrowserCommand::Back:
        return L"back";
    case BrowserCommand::Forward:
        return L"forward";
    case BrowserCommand::Reload:
        return L"reload";
    case BrowserCommand::ZoomIn:
        return L"zoomIn";
    case BrowserCommand::ZoomOut:
        return L"zoomOut";
    case BrowserCommand::ZoomReset:
        return L"zoomReset";
    case BrowserCommand::None:
        break;
    }
    return L"none";
}

} // namespace

void CoreWebView::SetPageFocus(bool focused)
{
    // A page in a window of its own is never focused by the engine itself: emulated, its
    // focus follows the view's window, with focus and blur events.
    ++m_focusUnanswered;
    Send("Emulation.setFocusEmulationEnabled", Json{{"enabled", focused}}, Guarded([](CoreWebView* self, const Json*) {
        if (--self->m_focusUnanswered == 0) {
            for (auto& [method, params] : std::exchange(self->m_inputBehindFocus, {})) {
                self->Send(method, std::move(params));
            }
        }
    }));
}

void CoreWebView::SendInputEvent(std::string_view method, Json params)
{
    if (m_focusUnanswered != 0) {
        m_inputBehindFocus.emplace_back(std::string(method), std::move(params));
    } else {
        Send(method, std::move(params));
    }
}

void CoreWebView::TakeFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason)
{
    SetPageFocus(true);
    if (reason == COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT || reason == COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS) {
        const bool last = reason == COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS;
        Send("Runtime.evaluate",
            Json{{"expression", std::string("(") + kFocusEdgeScript + ")(" + (last ? "true" : "false") + ")"}});
    }
}

void CoreWebView::OnFocusChanged(bool focused)
{
    SetPageFocus(focused);
}

bool CoreWebView::AcceleratorKeysEnabled() const
{
    return m_settings && m_settings->AcceleratorKeysEnabled();
}

void CoreWebView::OnMouse(const MouseInput& input)
{
    if (AcceleratorKeysEnabled()) {
        if (const BrowserCommand command = AcceleratorOf(input); command != BrowserCommand::None) {
            RunBrowserCommand(command);
            return;
        }
        // The release of a button that went back or forward is the runtime's too.
        if (input.action == MouseAction::Release
            && (input.button == MouseButton::Back || input.button == MouseButton::Forward)) {
            return;
        }
    }
    SendInputEvent("Input.dispatchMouseEvent", MouseEventParams(input, m_zoom));
}

void CoreWebView::OnKey(const KeyInput& input)
{
    if (input.action == KeyAction::Up) {
        if (const auto taken = std::find(m_keysTaken.begin(), m_keysTaken.end(), input.virtualKey);
            taken != m_keysTaken.end()) {
            m_keysTaken.erase(taken);
            return;
        }
    } else if (AcceleratorKeysEnabled()) {
        if (const BrowserCommand command = AcceleratorOf(input); command != BrowserCommand::None) {
            if (std::find(m_keysTaken.begin(), m_keysTaken.end(), input.virtualKey) == m_keysTaken.end()) {
                m_keysTaken.push_back(input.virtualKey);
            }
            RunBrowserCommand(command);
            return;
        }
    }
    SendInputEvent("Input.dispatchKeyEvent", KeyEventParams(input));
}

void CoreWebView::OnText(const std::wstring& text, bool composed)
{
    const std::string utf8 = Utf8FromWide(text);
    if (composed) {
        SendInputEvent("Input.insertText", Json{{"text", utf8}});
    } else {
        SendInputEvent("Input.dispatchKeyEvent", Json{{"type", "char"}, {"text", utf8}, {"unmodifiedText", utf8}});
    }
}

void CoreWebView::RunBrowserCommand(BrowserCommand command)
{
    m_runtime->Record(JournalLine("view.browserCommand").String("command", CommandName(command)));
    switch (command) {
    case BrowserCommand::Back:
        GoInHistory(-1);
        break;
    case BrowserCommand::Forward:
        GoInHistory(1);
        break;
    case BrowserCommand::Reload:
        Send("Page.reload", Json::object());
        break;
    case BrowserCommand::ZoomIn:
    case BrowserCommand::ZoomOut:
    case BrowserCommand::ZoomReset:
        m_zoom
            = command == BrowserCommand::ZoomReset ? 1.0 : NextZoom(m_zoom, command == BrowserCommand::ZoomIn ? 1 : -1);
        ApplyViewport();
        break;
    case BrowserCommand::None:
        break;
    }
}

void CoreWebView::GoInHistory(int step)
{
    Send("Page.getNavigationHistory", Json::object(), Guarded([step](CoreWebView* self, const Json* history) {
        if (history == nullptr || !history->contains("currentIndex") || !(*history)["currentIndex"].is_number_integer()
            || !history->contains("entries")) {
            return;
        }
        const Json& entries = (*history)["entries"];
        const long long index = (*history)["currentIndex"].get<long long>() + step;
        if (!entries.is_array() || index < 0 || index >= static_cast<long long>(entries.size())
            || !entries[static_cast<std::size_t>(index)].contains("id")) {
            return;
        }
        self->Send("Page.navigateToHistoryEntry", Json{{"entryId", entries[static_cast<std::size_t>(index)]["id"]}});
    }));
}

} // namespace webview_standin
