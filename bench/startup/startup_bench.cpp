// Start-up figures of the shell beside its floor: in each round it starts a bare window
// program (bare_window.exe), then lumora.exe against the loopback https site (reached
// through the runtime's own browser switches, a fresh user-data folder each start, so
// each start also starts its browser) with a runtime
// that delivers its controller at once, then with one that takes 150 ms (the stand-in's
// WEBVIEW_STANDIN_CONTROLLER_DELAY_MS), and prints the median time from process
// creation to each milestone, the shell's distance to the floor and the time from the
// controller's arrival to the first navigation; then what composing the user agent
// costs as probe_timing.exe measures it.
//   startup_bench [rounds]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "text/utf8.h"
#include "journal_reader.h"
#include "loopback_site.h"
#include "program_output.h"
#include "shell_paths.h"
#include "shell_process.h"
#include "start_url.h"
#include "temporary_files.h"
#include "unix_path.h"

namespace {

constexpr wchar_t kSiteTitle[] = L"Pasar Bench";
constexpr auto kTimeout = std::chrono::seconds(60);

struct Milestone {
    std::string label;
    std::vector<double> milliseconds;
};

double MicrosecondsNow()
{
    LARGE_INTEGER frequency{};
    LARGE_INTEGER counter{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

// Milliseconds from process creation to the first event the predicate accepts.
template <typename Predicate>
std::optional<double> SinceProcessStart(const Journal& journal, Predicate&& matches)
{
    const std::optional<size_t> open = journal.Find("journal.open");
    const std::optional<size_t> found = journal.FindIf(matches);
    if (!open || !found) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> age = journal.events[*open].Integer("process_age_us");
    if (!age) {
        return std::nullopt;
    }
    const std::int64_t start = journal.events[*open].tUs - *age;
    return static_cast<double>(journal.events[*found].tUs - start) / 1000.0;
}

bool Named(const JournalEvent& event, const char* name)
{
    return event.name == name;
}

bool IsNavigation(const JournalEvent& event)
{
    return Named(event, "view.navigateToString") || Named(event, "view.navigate");
}

// Milliseconds from the controller's arrival to the first navigation: what the shell
// spends in its controller handler, the wait for the user-agent probes included.
std::optional<double> ControllerToNavigation(const Journal& journal)
{
    const std::optional<size_t> controller = journal.Find("controller.completed");
    const std::optional<size_t> navigation = journal.FindIf(IsNavigation);
    if (!controller || !navigation) {
        return std::nullopt;
    }
    return static_cast<double>(journal.events[*navigation].tUs - journal.events[*controller].tUs) / 1000.0;
}

void Keep(Milestone& milestone, std::optional<double> value)
{
    if (value) {
        milestone.milliseconds.push_back(*value);
    }
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void PrintRow(const Milestone& milestone)
{
    if (milestone.milliseconds.empty()) {
        std::printf("%-78s %8s %8s %8s  %4d\n", milestone.label.c_str(), "-", "-", "-", 0);
        return;
    }
    const auto [low, high] = std::minmax_element(milestone.milliseconds.begin(), milestone.milliseconds.end());
    std::printf("%-78s %8.2f %8.2f %8.2f  %4zu\n", milestone.label.c_str(), Median(milestone.milliseconds), *low, *high,
        milestone.milliseconds.size());
}

void PrintDifference(const char* label, const Milestone& of, const Milestone& to)
{
    if (of.milliseconds.empty() || to.milliseconds.empty()) {
        std::printf("%-78s %8s\n", label, "-");
        return;
    }
    std::printf("%-78s %+8.2f\n", label, Median(of.milliseconds) - Median(to.milliseconds));
}

// What one start of the shell with one runtime delay gives.
struct ShellFigures {
    Milestone visible;
    Milestone painted;
    Milestone userAgentComposed;
    Milestone firstNavigation;
    Milestone siteTitleEvent;
    Milestone siteCaption;
    Milestone controllerToNavigation;
};

ShellFigures NewShellFigures(const char* runtime)
{
    const auto label = [runtime](const char* what) { return std::string("shell, ") + runtime + ": " + what; };
    return {{label("window visible (driver)"), {}},
        {label("environment requested, window painted (environment.create)"), {}},
        {label("user agent composed (view.getSettings)"), {}}, {label("first navigation"), {}},
        {label("site title raised (view.titleChanged)"), {}}, {label("site title in caption (driver)"), {}},
        {label("controller arrival to first navigation"), {}}};
}

// Starts the program with the site mapped and a new journal, waits for its window to be
// visible (and, for the shell, for the site's title in the caption), closes it and
// returns its journal; nothing when it shows no window.
std::optional<Journal> StartAndClose(const std::wstring& program, const LoopbackSite& site, unsigned delayMs,
    bool waitForSite, Milestone& visible, Milestone* caption)
{
    const std::wstring journalPath = NewTemporaryFile(L"lsb");
    const std::wstring userData = NewTemporaryFolder(L"lsu");
    const double launched = MicrosecondsNow();
    ChildProcess process = StartProcess(program,
        {{L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", SiteBrowserArguments(StartUrlHost(), site.Port())},
            {L"WEBVIEW2_USER_DATA_FOLDER", userData}, {L"WEBVIEW_STANDIN_JOURNAL", journalPath},
            {L"WEBVIEW_STANDIN_FAULTS", L""},
            {L"WEBVIEW_STANDIN_CONTROLLER_DELAY_MS", delayMs > 0 ? std::to_wstring(delayMs) : L""}});
    const HWND window = process ? WaitForShellWindow(process, kTimeout) : nullptr;
    if (!window) {
        DeleteFileW(journalPath.c_str());
        RemoveFolderTree(userData);
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (!IsWindowVisible(window) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    visible.milliseconds.push_back((MicrosecondsNow() - launched) / 1000.0);
    if (waitForSite) {
        while (WindowCaption(window) != kSiteTitle && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (caption && WindowCaption(window) == kSiteTitle) {
            caption->milliseconds.push_back((MicrosecondsNow() - launched) / 1000.0);
        }
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    process.WaitForExit(kTimeout);
    Journal journal = ReadJournal(journalPath);
    DeleteFileW(journalPath.c_str());
    RemoveFolderTree(userData);
    return journal;
}

bool RunShell(const LoopbackSite& site, unsigned delayMs, ShellFigures& figures)
{
    const std::optional<Journal> journal
        = StartAndClose(ShellPath(), site, delayMs, true, figures.visible, &figures.siteCaption);
    if (!journal) {
        return false;
    }
    const std::string siteTitle = Utf8FromWide(kSiteTitle);
    Keep(figures.painted,
        SinceProcessStart(*journal, [](const JournalEvent& e) { return Named(e, "environment.create"); }));
    Keep(figures.userAgentComposed,
        SinceProcessStart(*journal, [](const JournalEvent& e) { return Named(e, "view.getSettings"); }));
    Keep(figures.firstNavigation, SinceProcessStart(*journal, IsNavigation));
    Keep(figures.controllerToNavigation, ControllerToNavigation(*journal));
    Keep(figures.siteTitleEvent, SinceProcessStart(*journal, [&](const JournalEvent& e) {
        return Named(e, "view.titleChanged") && e.Text("title") == siteTitle;
    }));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    constexpr unsigned kSlowControllerMs = 150;
    LoopbackSite site;
    if (const ::testing::AssertionResult started = site.Start(StartUrlHost(), SitePage{.title = kSiteTitle});
        !started) {
        std::printf("the loopback site did not start: %s\n", started.message());
        return 1;
    }
    const std::wstring bareWindow = WindowsPathFromUnix(LUMORA_BARE_WINDOW_PATH);

    Milestone bareVisible{"bare window: visible (driver)", {}};
    Milestone barePainted{"bare window: shown and painted (after UpdateWindow)", {}};
    ShellFigures instant = NewShellFigures("instant runtime");
    ShellFigures slow = NewShellFigures("controller after 150 ms");

    std::printf("%d rounds of %s, %s (instant runtime), %s (controller after %u ms)\n", rounds,
        Utf8FromWide(bareWindow).c_str(), Utf8FromWide(ShellPath()).c_str(), Utf8FromWide(ShellPath()).c_str(),
        kSlowControllerMs);
    for (int round = 1; round <= rounds; ++round) {
        const std::optional<Journal> bare = StartAndClose(bareWindow, site, 0, false, bareVisible, nullptr);
        if (!bare || !RunShell(site, 0, instant) || !RunShell(site, kSlowControllerMs, slow)) {
            std::printf("round %d: a program showed no window\n", round);
            return 1;
        }
        Keep(barePainted, SinceProcessStart(*bare, [](const JournalEvent& e) { return Named(e, "window.painted"); }));
        std::printf("round %d done\n", round);
        std::fflush(stdout);
    }

    std::printf(
        "\nfrom process start (ms)                                            median      min      max  runs\n");
    for (const Milestone* milestone : {&barePainted, &instant.painted, &slow.painted, &bareVisible, &instant.visible,
             &slow.visible, &instant.userAgentComposed, &instant.firstNavigation, &slow.firstNavigation,
             &instant.siteTitleEvent, &slow.siteTitleEvent, &instant.siteCaption, &slow.siteCaption}) {
        PrintRow(*milestone);
    }
    std::printf("\nthe shell's distance to the bare window (difference of medians, ms)\n");
    PrintDifference("visible (driver), instant runtime", instant.visible, bareVisible);
    PrintDifference("visible (driver), controller after 150 ms", slow.visible, bareVisible);
    PrintDifference("environment requested against painted, instant runtime", instant.painted, barePainted);
    PrintDifference("environment requested against painted, controller after 150 ms", slow.painted, barePainted);
    std::printf("\nwithin bring-up (ms)\n");
    PrintRow(instant.controllerToNavigation);
    PrintRow(slow.controllerToNavigation);

    std::printf("\nComposition, the worker's probes and each probe (probe_timing.exe):\n");
    std::fflush(stdout);
    const std::optional<ProgramOutput> probes
        = RunProgram(WindowsPathFromUnix(LUMORA_PROBE_TIMING_PATH), std::chrono::milliseconds(120'000));
    if (!probes) {
        std::printf("probe_timing.exe did not run\n");
        return 1;
    }
    std::fwrite(probes->standardOutput.data(), 1, probes->standardOutput.size(), stdout);
    return 0;
}
