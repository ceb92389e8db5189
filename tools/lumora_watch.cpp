// Watches the shell for scripts that cannot see into Wine's windows:
//   lumora-watch start "<caption>" [seconds]
//     starts lumora.exe with this environment, prints each caption its window takes on
//     and returns 0 once the caption reads <caption> (the shell keeps running);
//   lumora-watch close [seconds]
//     closes the running shell's window, prints its last rectangle and returns the
//     shell's exit code.
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "window_class.h"
#include "text/utf8.h"
#include "shell_paths.h"
#include "shell_process.h"
#include "wil/resource.h"

namespace {

constexpr int kUsageError = 64;
constexpr int kTimedOut = 124;

void Print(const std::string& line)
{
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::vector<std::wstring> Arguments()
{
    std::vector<std::wstring> arguments;
    int count = 0;
    if (LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count)) {
        arguments.assign(list, list + count);
        LocalFree(list);
    }
    return arguments;
}

std::chrono::milliseconds TimeoutArgument(const std::vector<std::wstring>& arguments, size_t index)
{
    return std::chrono::milliseconds(index < arguments.size() ? _wtoi(arguments[index].c_str()) * 1000 : 60'000);
}

int WatchUntilCaption(const std::wstring& finalCaption, std::chrono::milliseconds timeout)
{
    ChildProcess shell = StartProcess(ShellPath(), {});
    if (!shell) {
        Print("cannot start " + Utf8FromWide(ShellPath()));
        return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const HWND window = WaitForShellWindow(shell, timeout);
    if (!window) {
        Print("no Lumora window");
        return 1;
    }
    std::wstring last;
    bool first = true;
    while (shell.Running()) {
        const std::wstring caption = WindowCaption(window);
        if (first || caption != last) {
            Print("caption: " + Utf8FromWide(caption));
            last = caption;
            first = false;
        }
        if (caption == finalCaption) {
            // Leave the shell running for whoever looks at it next.
            shell.Detach();
            return 0;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            shell.Detach();
            Print("timed out waiting for the caption");
            return kTimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Print("the shell ended");
    return 1;
}

int CloseShell(std::chrono::milliseconds timeout)
{
    const HWND window = FindWindowW(kMainWindowClass, nullptr);
    if (!window) {
        Print("no Lumora window");
        return 1;
    }
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    wil::unique_handle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    RECT rect{};
    GetWindowRect(window, &rect);
    Print("closing the window at x=" + std::to_string(rect.left) + " y=" + std::to_string(rect.top)
        + " w=" + std::to_string(rect.right - rect.left) + " h=" + std::to_string(rect.bottom - rect.top));
    PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD code = 0;
    if (!process || WaitForSingleObject(process.get(), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0
        || !GetExitCodeProcess(process.get(), &code)) {
        Print("the shell did not exit");
        return kTimedOut;
    }
    Print("exit code " + std::to_string(code));
    return static_cast<int>(code);
}

} // namespace

int main()
{
    const std::vector<std::wstring> arguments = Arguments();
    if (arguments.size() >= 3 && arguments[1] == L"start") {
        return WatchUntilCaption(arguments[2], TimeoutArgument(arguments, 3));
    }
    if (arguments.size() >= 2 && arguments[1] == L"close") {
        return CloseShell(TimeoutArgument(arguments, 2));
    }
    Print("usage: lumora-watch start \"<caption>\" [seconds] | lumora-watch close [seconds]");
    return kUsageError;
}
