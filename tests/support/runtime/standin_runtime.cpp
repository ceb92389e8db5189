#include "standin_runtime.h"

#include <windows.h>

#include <optional>

#include "runtime_config.h"
#include "runtime_registration.h"
#include "test_host.h"
#include "text/utf8.h"
#include "text/win32_files.h"
#include "text/win32_strings.h"
#include "unix_path.h"

std::wstring StandInRuntimeFolder()
{
    const std::wstring library = WindowsPathFromUnix(LUMORA_STANDIN_RUNTIME_LIBRARY);
    const std::wstring_view suffix = kRuntimeClientLibrary;
    // The suffix starts with a backslash, so the folder has none at its end:
    // C:\out\EBWebView\x64\EmbeddedBrowserWebView.dll gives C:\out. A path that is only the suffix
    // would leave an empty folder and is turned away here too.
    if (library.size() <= suffix.size() || !library.ends_with(suffix)) {
        return {};
    }
    return library.substr(0, library.size() - suffix.size());
}

bool UseStandInWhereNeeded(EnvironmentOverrides& environment)
{
    if (RunningUnderWine()) {
        return true;
    }
    for (const auto& [name, value] : environment) {
        if (name.starts_with(L"WEBVIEW_STANDIN_") && !value.empty()) {
            const std::wstring folder = StandInRuntimeFolder();
            // Replaces a folder the caller had set. The return right after it matters, because the
            // loop must not go on over a container that may just have grown.
            environment[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = folder;
            return !folder.empty();
        }
    }
    return true;
}

namespace {

std::optional<std::wstring> RuntimeClientLibrary()
{
    // On Windows a case that needs the stand-in is pointed at its build folder.
    if (!RunningUnderWine() && !StandInRuntimeFolder().empty()) {
        return StandInRuntimeFolder() + kRuntimeClientLibrary;
    }
    if (const std::optional<std::wstring> fixed = EnvironmentVariable(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER")) {
        return *fixed + kRuntimeClientLibrary;
    }
    // The channel is the outer loop, so a stable install per machine is taken before a beta
    // install per user.
    for (const wchar_t* channel : {kStableChannel, kBetaChannel, kDevChannel, kCanaryChannel}) {
        for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            if (const std::optional<std::wstring> folder = ReadRuntimeRegistration(hive, channel)) {
                // A registration whose folder lacks the library is passed over and the search goes
                // on.
                if (IsFile(*folder + kRuntimeClientLibrary)) {
                    return *folder + kRuntimeClientLibrary;
                }
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::string WhyTheRuntimeIsNotTheStandin()
{
    const std::optional<std::wstring> library = RuntimeClientLibrary();
    if (!library) {
        return "no browser runtime is installed";
    }
    const std::wstring standin = WindowsPathFromUnix(LUMORA_STANDIN_RUNTIME_LIBRARY);
    const std::optional<std::string> installed = ReadWholeFile(*library);
    const std::optional<std::string> built = ReadWholeFile(standin);
    if (!built) {
        return "the stand-in runtime is not built (" + Utf8FromWide(standin) + ")";
    }
    // Here built holds a value, so an installed library that could not be read compares unequal
    // and gets the same reason as one with other bytes.
    if (installed != built) {
        return "the installed browser runtime (" + Utf8FromWide(*library)
            + ") is not the stand-in; this test needs its journal or its faults";
    }
    return {};
}

std::string WhyTheStandinHasNoBrowser()
{
    if (webview_standin::ReadRuntimeConfig().chromiumPath.empty()) {
        return "the stand-in runtime has no browser to start: no Chrome or Edge in its standard folder, and "
               "WEBVIEW_STANDIN_CHROMIUM is not set";
    }
    return {};
}
