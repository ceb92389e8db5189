/*
 * Runs a real shell process and watches it from outside, through its window caption, its exit code
 * and its journal. SetUp clears the placement key; Start prepares the journal, the data folder and
 * the site, launches the process and finds its window. The waiting and closing methods then work
 * on m_shell and m_window, so they need a Start that succeeded. Each start adds its paths to two
 * lists, which TearDown empties from the disk after it has let go of the process.
 */
#include "shell_fixture.h"

#include <thread>

#include "placement_registry.h"
#include "standin_runtime.h"
#include "start_url.h"
#include "temporary_files.h"
#include "test_host.h"

// RECT is a plain Win32 struct without an equality operator, and GoogleTest's EXPECT_EQ needs one.
bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// GoogleTest finds this overload by its name and uses it in failure messages, which would
// otherwise show the raw bytes of the struct.
void PrintTo(const RECT& rect, std::ostream* out)
{
    *out << "{" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << "}";
}

void ShellTest::SetUp()
{
    // A fatal failure in SetUp keeps the test body from running, so no case starts from a
    // placement left by an earlier one.
    ASSERT_TRUE(DeletePlacementKey()) << "cannot clear HKCU\\Software\\Tarnholt";
}

// Both checks come before the base SetUp because GTEST_SKIP returns from this function: a skipped
// case leaves the placement key alone. TearDown still runs after a skip and then finds both path
// lists empty.
void StandinShellTest::SetUp()
{
    if (const std::string reason = WhyTheRuntimeIsNotTheStandin(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    if (const std::string reason = WhyTheStandinHasNoBrowser(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    ShellTest::SetUp();
}

void ShellTest::TearDown()
{
    // Reached with a running shell when a case failed early or did not close it. The result of the
    // wait is ignored, since the clean-up below has to happen either way.
    if (m_shell.Running() && m_window) {
        PostMessageW(m_window, WM_CLOSE, 0, 0);
        m_shell.WaitForExit(kExitTimeout);
    }
    // Lets go of the process before the deletions, because Windows refuses to delete a file that
    // is still held open without delete sharing.
    m_shell = ChildProcess();
    for (const std::wstring& path : m_journalPaths) {
        DeleteFileW(path.c_str());
    }
    for (const std::wstring& folder : m_userDataFolders) {
        RemoveFolderTree(folder);
    }
}

::testing::AssertionResult ShellTest::Start(
    const std::wstring& faults, const std::wstring& program, std::optional<WORD> showCommand)
{
    wchar_t directory[MAX_PATH];
    wchar_t file[MAX_PATH];
    // With 0 as its number, GetTempFileNameW picks an unused name and also creates the empty file,
    // so the journal's path exists before the shell starts.
    if (!GetTempPathW(MAX_PATH, directory) || !GetTempFileNameW(directory, L"ljr", 0, file)) {
        return ::testing::AssertionFailure() << "no temporary file for the journal";
    }
    m_journalPath = file;
    // Listed at once, so that TearDown removes the file even when a later step of this start
    // fails.
    m_journalPaths.push_back(m_journalPath);
    const std::wstring userData = NewTemporaryFolder(L"lud");
    if (userData.empty()) {
        return ::testing::AssertionFailure() << "no temporary folder for the browser's data";
    }
    m_userDataFolders.push_back(userData);
    // Has to come before the environment is built, which needs the site's port.
    if (::testing::AssertionResult started = StartSite(); !started) {
        return started;
    }

    // The stand-in's own variables go only to the cases that need the stand-in: on Windows
    // they make the shell load it, and every other case runs on the installed runtime.
    EnvironmentOverrides environment{
        {L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
            SiteBrowserArguments(StartUrlHost(), m_site.Port(), m_ignoreCertificateErrors)},
        {L"WEBVIEW2_USER_DATA_FOLDER", userData},
        {L"WEBVIEW_STANDIN_JOURNAL", m_needsStandin ? m_journalPath : std::wstring()},
        {L"WEBVIEW_STANDIN_FAULTS", m_needsStandin ? faults : std::wstring()},
    };
    // insert leaves existing keys as they are: a case can add variables through m_environment but
    // cannot replace the four above.
    environment.insert(m_environment.begin(), m_environment.end());
    if (!UseStandInWhereNeeded(environment)) {
        return ::testing::AssertionFailure() << "the stand-in runtime's build folder is unknown";
    }
    m_shell = StartProcess(program, environment, showCommand);
    if (!m_shell) {
        return ::testing::AssertionFailure()
            << "cannot start " << ::testing::PrintToString(program) << ", error " << GetLastError();
    }
    m_window = WaitForShellWindow(m_shell, kStartTimeout);
    if (!m_window) {
        return ::testing::AssertionFailure()
            << "no \"Lumora\" window of process " << m_shell.Id() << (m_shell.Running() ? " in time" : ": it ended");
    }
    // WaitForCaption compares with this first reading, so a caption that changes before its first
    // poll still counts as a change.
    m_firstCaption = WindowCaption(m_window);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ShellTest::StartSite()
{
    // A second start within a case keeps the running site and its port; m_sitePage is handed over
    // only when the site is not listening yet.
    return m_site.Listening() ? ::testing::AssertionSuccess() : m_site.Start(StartUrlHost(), m_sitePage);
}

::testing::AssertionResult ShellTest::WaitForCaption(std::wstring_view caption, std::vector<std::wstring>* seen)
{
    const auto deadline = std::chrono::steady_clock::now() + kCaptionTimeout;
    std::wstring last = m_firstCaption;
    // An empty list opens with the first caption, and after that only changes are added: polls
    // that read A, A, B, B, C leave A, B, C.
    if (seen && seen->empty()) {
        seen->push_back(last);
    }
    while (true) {
        const std::wstring current = WindowCaption(m_window);
        if (current != last) {
            last = current;
            if (seen) {
                seen->push_back(current);
            }
        }
        // Tested before the deadline and the process, so a match in the last round still passes.
        if (current == caption) {
            return ::testing::AssertionSuccess();
        }
        if (!m_shell.Running() || std::chrono::steady_clock::now() > deadline) {
            return ::testing::AssertionFailure() << "caption " << ::testing::PrintToString(std::wstring(caption))
                                                 << " never came; last " << ::testing::PrintToString(last);
        }
        // A caption that lives shorter than the gap between two polls can be missed, hence the
        // short pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

::testing::AssertionResult ShellTest::WaitForJournalEvent(std::string_view name)
{
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    // Each round reads the journal file anew, so events written since the last round are found.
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
    // The rectangle must be read before WM_CLOSE is posted, since afterwards the window may be
    // gone.
    if (!GetWindowRect(m_window, &m_closedRect)) {
        return ::testing::AssertionFailure() << "GetWindowRect failed on the shell window";
    }
    // Posting returns without waiting for the window procedure, so a shell that hangs shows up as
    // a timeout below instead of blocking the test.
    if (!PostMessageW(m_window, WM_CLOSE, 0, 0)) {
        return ::testing::AssertionFailure() << "cannot post WM_CLOSE";
    }
    const std::optional<DWORD> code = m_shell.WaitForExit(kExitTimeout);
    if (!code) {
        return ::testing::AssertionFailure() << "the shell did not exit after WM_CLOSE";
    }
    if (*code != 0) {
        return ::testing::AssertionFailure() << "exit code " << *code;
    }
    return ::testing::AssertionSuccess();
}
