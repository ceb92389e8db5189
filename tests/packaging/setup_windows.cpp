#include "setup_windows.h"

#include <algorithm>
#include <thread>

namespace {

constexpr wchar_t kDialogClass[] = L"#32770";

struct ControlSearch {
    std::wstring_view className;
    const std::function<bool(const std::wstring&)>* text;
    HWND found = nullptr;
};

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = L"";
    const int length = GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return std::wstring(name, length > 0 ? length : 0);
}

bool Matches(HWND window, const ControlSearch& search)
{
    return (search.className.empty() || ClassOf(window) == search.className) && (*search.text)(ControlText(window));
}

BOOL CALLBACK CheckChild(HWND window, LPARAM state)
{
    auto* search = reinterpret_cast<ControlSearch*>(state);
    if (Matches(window, *search)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

struct WindowsOf {
    std::vector<DWORD> processIds;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM state)
{
    auto* collected = reinterpret_cast<WindowsOf*>(state);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (IsWindowVisible(window)
        && std::find(collected->processIds.begin(), collected->processIds.end(), processId)
            != collected->processIds.end()) {
        collected->windows.push_back(window);
    }
    return TRUE;
}

} // namespace

std::wstring ControlText(HWND window)
{
    // Asked of the window's own thread: GetWindowTextW reads no control of another process.
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) {
        return {};
    }
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(
            window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 2000, &copied)) {
        return {};
    }
    text.resize(std::min<std::size_t>(copied, length));
    return text;
}

HWND FindControl(HWND window, std::wstring_view className, const std::function<bool(const std::wstring&)>& text)
{
    ControlSearch search{className, &text};
    if (Matches(window, search)) {
        return window;
    }
    // EnumChildWindows visits every descendant, the pages' controls included.
    EnumChildWindows(window, CheckChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindButton(HWND window, std::wstring_view text)
{
    return FindControl(window, L"Button", [text](const std::wstring& caption) {
        std::wstring shown = caption;
        std::erase(shown, L'&');
        return shown == text;
    });
}

std::vector<HWND> VisibleWindowsOf(const JobProcess& job)
{
    WindowsOf collected{job.ProcessIds(), {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&collected));
    return collected.windows;
}

bool IsWizard(HWND window)
{
    return FindWindowExW(window, nullptr, kDialogClass, nullptr) != nullptr;
}

bool IsMessageWith(HWND window, std::wstring_view text)
{
    return !IsWizard(window) && FindControl(window, L"Static", [text](const std::wstring& shown) {
        return shown.find(text) != std::wstring::npos;
    }) != nullptr;
}

HWND WaitForWindow(const JobProcess& job, const std::function<bool(HWND)>& match, std::chrono::milliseconds timeout)
{
    HWND found = nullptr;
    WaitUntil(
        [&] {
            for (HWND window : VisibleWindowsOf(job)) {
                if (match(window)) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

bool PressButton(HWND dialog, int id)
{
    const HWND button = GetDlgItem(dialog, id);
    if (!button || !IsWindowEnabled(button)) {
        return false;
    }
    return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button)) != FALSE;
}
