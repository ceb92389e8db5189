// The fixture of the end-to-end tests: the real shell under a fresh registry key, its
// start URL's host sent to a loopback https site by the runtime's own browser switches,
// a fresh user-data folder for each start, and its runtime calls written to a fresh
// journal where the runtime is the stand-in.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "text/utf8.h"
#include "app/main_window.h"
#include "journal_reader.h"
#include "loopback_site.h"
#include "shell_paths.h"
#include "shell_process.h"

bool operator==(const RECT& a, const RECT& b);
void PrintTo(const RECT& rect, std::ostream* out);

// Generous limits that only keep a broken run from hanging; nothing is timed.
inline constexpr std::chrono::milliseconds kStartTimeout{30'000};
inline constexpr std::chrono::milliseconds kCaptionTimeout{30'000};
inline constexpr std::chrono::milliseconds kExitTimeout{30'000};

inline constexpr wchar_t kSiteTitle[] = L"Pasar Jaya \u00B7 Beranda";
inline constexpr wchar_t kLoadingPageTitle[] = L"Lumora";

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the site with m_sitePage unless it runs already, then `program` with the
    // site mapped, a new journal and the given runtime faults (comma-separated, empty for
    // none), and the show command, if one is given, in its start-up information; then
    // waits for its window.
    ::testing::AssertionResult Start(const std::wstring& faults = {}, const std::wstring& program = ShellPath(),
        std::optional<WORD> showCommand = std::nullopt);
    // Starts the site with m_sitePage unless it runs already.
    ::testing::AssertionResult StartSite();
    // Polls the caption until it reads `caption`; each new caption seen is appended to `seen`.
    ::testing::AssertionResult WaitForCaption(std::wstring_view caption, std::vector<std::wstring>* seen = nullptr);
    // Polls the journal until an event with that name has been written.
    ::testing::AssertionResult WaitForJournalEvent(std::string_view name);
    // Keeps the outer rectangle in m_closedRect, posts WM_CLOSE and expects exit code 0.
    ::testing::AssertionResult CloseAndExpectExitCodeZero();
    Journal CurrentJournal() const { return ReadJournal(m_journalPath); }
    // The browser's user-data folder of the last start.
    const std::wstring& UserDataFolder() const { return m_userDataFolders.back(); }

    SitePage m_sitePage{.title = kSiteTitle};
    bool m_ignoreCertificateErrors = true; // the runtime is told to accept the site's certificate
    LoopbackSite m_site;
    bool m_needsStandin = false; // the case reads the journal or injects faults
    EnvironmentOverrides m_environment; // more variables for the shell, set by the case
    ChildProcess m_shell;
    HWND m_window = nullptr;
    std::wstring m_firstCaption; // as read the moment the window was found
    RECT m_closedRect{};
    std::wstring m_journalPath;

private:
    std::vector<std::wstring> m_journalPaths;
    std::vector<std::wstring> m_userDataFolders;
};

// End-to-end tests that read the stand-in's journal or inject its faults. Their suites'
// names begin with "Standin" (they carry the ctest label standin); against another
// runtime they are skipped with the reason.
class StandinShellTest : public ShellTest {
protected:
    StandinShellTest() { m_needsStandin = true; }
    void SetUp() override;
};
