#include "shell_fixture.h"

#include <thread>

#include "placement_registry.h"
#include "start_url.h"

bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void PrintTo(const RECT& rect, std::ostream* out)
{
    *out << "{" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << "}";
}

void ShellTest::SetUp()
{
    ASSERT_TRUE(DeletePlacementKey()) << "cannot clear HKCU\\Software\\Tarnholt";
    ASSERT_TRUE(server_.Listening()) << "the loopback site could not listen";
}

void ShellTest::TearDown()
{
    if (shell_.Running() && window_) {
        PostMessageW(window_, WM_CLOSE, 0, 0);
        shell_.WaitForExit(kExitTimeout);
    }
    shell_ = ChildProcess();
    for (const std::wstring& path : journalPaths_) {
        DeleteFileW(path.c_str());
    }
}

::testing::AssertionResult ShellTest::Start(const std::wstring& faults, const std::wstring& program,
                                            std::optional<WORD> showCommand)
{
    wchar_t directory[MAX_PATH];
    wchar_t file[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, directory) || !GetTempFileNameW(directory, L"ljr", 0, file)) {
        return ::testing::AssertionFailure() << "no temporary file for the journal";
    }
    journalPath_ = file;
    journalPaths_.push_back(journalPath_);

    const EnvironmentOverrides environment{
        {L"WEBVIEW_STANDIN_HOSTS", StartUrlHost() + L"=127.0.0.1:" + std::to_wstring(server_.Port())},
        {L"WEBVIEW_STANDIN_JOURNAL", journalPath_},
        {L"WEBVIEW_STANDIN_FAULTS", faults},
    };
    shell_ = StartProcess(program, environment, showCommand);
    if (!shell_) {
        return ::testing::AssertionFailure() << "cannot start " << ::testing::PrintToString(program)
                                             << ", error " << GetLastError();
    }
    window_ = WaitForShellWindow(shell_, kStartTimeout);
    if (!window_) {
        return ::testing::AssertionFailure() << "no \"Lumora\" window of process " << shell_.Id()
                                             << (shell_.Running() ? " in time" : ": it ended");
    }
    firstCaption_ = WindowCaption(window_);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ShellTest::WaitForCaption(std::wstring_view caption, std::vector<std::wstring>* seen)
{
    const auto deadline = std::chrono::steady_clock::now() + kCaptionTimeout;
    std::wstring last = firstCaption_;
    if (seen && seen->empty()) {
        seen->push_back(last);
    }
    while (true) {
        const std::wstring current = WindowCaption(window_);
        if (current != last) {
            last = current;
            if (seen) {
                seen->push_back(current);
            }
        }
        if (current == caption) {
            return ::testing::AssertionSuccess();
        }
        if (!shell_.Running() || std::chrono::steady_clock::now() > deadline) {
            return ::testing::AssertionFailure() << "caption " << ::testing::PrintToString(std::wstring(caption))
                                                 << " never came; last " << ::testing::PrintToString(last);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

::testing::AssertionResult ShellTest::WaitForJournalEvent(std::string_view name)
{
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (!CurrentJournal().Find(name)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return ::testing::AssertionFailure() << "the journal has no " << name;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ShellTest::CloseAndExpectExitCodeZero()
{
    if (!GetWindowRect(window_, &closedRect_)) {
        return ::testing::AssertionFailure() << "GetWindowRect failed on the shell window";
    }
    if (!PostMessageW(window_, WM_CLOSE, 0, 0)) {
        return ::testing::AssertionFailure() << "cannot post WM_CLOSE";
    }
    const std::optional<DWORD> code = shell_.WaitForExit(kExitTimeout);
    if (!code) {
        return ::testing::AssertionFailure() << "the shell did not exit after WM_CLOSE";
    }
    if (*code != 0) {
        return ::testing::AssertionFailure() << "exit code " << *code;
    }
    return ::testing::AssertionSuccess();
}
