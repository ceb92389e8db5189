// Start-up figures of the shell: starts lumora.exe several times against the loopback
// https site (reached through the runtime's own browser switches, with a fresh user-data
// folder each time, so every run starts its browser cold) and prints the median time
// from process creation to each milestone of bring-up and from the controller's arrival
// to the first navigation, then what composing the user agent costs as probe_timing.exe
// measures it.
//   startup_bench [runs]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "identity/utf8.h"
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
    const char* label;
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
        std::printf("%-58s %8s %8s %8s  %4d\n", milestone.label, "-", "-", "-", 0);
        return;
    }
    const auto [low, high] = std::minmax_element(milestone.milliseconds.begin(), milestone.milliseconds.end());
    std::printf("%-58s %8.2f %8.2f %8.2f  %4zu\n", milestone.label, Median(milestone.milliseconds), *low, *high,
        milestone.milliseconds.size());
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    LoopbackSite site;
    if (const ::testing::AssertionResult started = site.Start(StartUrlHost(), SitePage{kSiteTitle, {}, {}, {}});
        !started) {
        std::printf("the loopback site did not start: %s\n", started.message());
        return 1;
    }
    const std::string siteTitle = Utf8FromWide(kSiteTitle);

    Milestone windowShownDriver{"window shown (driver: CreateProcess to visible)", {}};
    Milestone windowShown{"window shown (environment.create)", {}};
    Milestone userAgentComposed{"user agent composed (view.getSettings)", {}};
    Milestone firstNavigation{"first navigation", {}};
    Milestone siteTitleEvent{"site title raised (view.titleChanged)", {}};
    Milestone siteCaptionDriver{"site title in caption (driver: CreateProcess to caption)", {}};
    Milestone controllerToNavigation{"controller arrival to first navigation", {}};

    std::printf("%d runs of %s\n", runs, Utf8FromWide(ShellPath()).c_str());
    for (int run = 1; run <= runs; ++run) {
        const std::wstring journalPath = NewTemporaryFile(L"lsb");
        const std::wstring userData = NewTemporaryFolder(L"lsu");
        const double launched = MicrosecondsNow();
        ChildProcess shell = StartProcess(ShellPath(),
            {{L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", SiteBrowserArguments(StartUrlHost(), site.Port())},
                {L"WEBVIEW2_USER_DATA_FOLDER", userData}, {L"WEBVIEW_STANDIN_JOURNAL", journalPath},
                {L"WEBVIEW_STANDIN_FAULTS", L""}});
        const HWND window = shell ? WaitForShellWindow(shell, kTimeout) : nullptr;
        if (!window) {
            std::printf("run %d: no window\n", run);
            DeleteFileW(journalPath.c_str());
            RemoveFolderTree(userData);
            return 1;
        }
        const auto deadline = std::chrono::steady_clock::now() + kTimeout;
        while (!IsWindowVisible(window) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        windowShownDriver.milliseconds.push_back((MicrosecondsNow() - launched) / 1000.0);
        while (WindowCaption(window) != kSiteTitle && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (WindowCaption(window) == kSiteTitle) {
            siteCaptionDriver.milliseconds.push_back((MicrosecondsNow() - launched) / 1000.0);
        }
        PostMessageW(window, WM_CLOSE, 0, 0);
        const std::optional<DWORD> exitCode = shell.WaitForExit(kTimeout);

        const Journal journal = ReadJournal(journalPath);
        DeleteFileW(journalPath.c_str());
        RemoveFolderTree(userData);
        Keep(windowShown,
            SinceProcessStart(journal, [](const JournalEvent& e) { return Named(e, "environment.create"); }));
        Keep(userAgentComposed,
            SinceProcessStart(journal, [](const JournalEvent& e) { return Named(e, "view.getSettings"); }));
        Keep(firstNavigation, SinceProcessStart(journal, IsNavigation));
        Keep(controllerToNavigation, ControllerToNavigation(journal));
        Keep(siteTitleEvent, SinceProcessStart(journal, [&](const JournalEvent& e) {
            return Named(e, "view.titleChanged") && e.Text("title") == siteTitle;
        }));
        std::printf("run %d: exit code %s\n", run, exitCode ? std::to_string(*exitCode).c_str() : "(none)");
    }

    std::printf("\nfrom process start (ms)                                    median      min      max  runs\n");
    for (const Milestone* milestone :
        {&windowShownDriver, &windowShown, &userAgentComposed, &firstNavigation, &siteTitleEvent, &siteCaptionDriver}) {
        PrintRow(*milestone);
    }
    std::printf("\nwithin bring-up (ms)\n");
    PrintRow(controllerToNavigation);

    std::printf("\nBuildUserAgent, cold and warm, and per probe (probe_timing.exe):\n");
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
