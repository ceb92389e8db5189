// lumora-identity: prints the user agent this machine sends, then the probe values
// behind it, one labelled line each, every raw WMI value the probes may read, and the
// browser runtime the shell would load:
//
//   <user agent>
//   OS label: ...
//   Processor name: ...         (raw, as the processor probe chose it)
//   Normalised processor: ...
//   Memory label: ...
//   Machine model: ...
//   Win32_Processor.Name: ...   (and the eight other class.property values; "-" where
//   ...                          the query fails or the value is empty)
//   WebView2 Runtime: <version>, <channel>, <per-user|per-machine>, <folder>
//                               (or "fixed version, <where it is named>, <folder>";
//                               or "none found", and for a fixed-version folder
//                               without the client library "none found: fixed version,
//                               <where>, <folder>, without a client library")
//
// Output is UTF-8 with CRLF line ends. It is written with WriteFile as bytes, so no C
// runtime text mode translates anything; on an interactive console the text goes out
// as UTF-16 through WriteConsoleW instead, which shows it whatever the console's code
// page is.

#include <windows.h>
#include <webview2_runtimes.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "identity/machine_model_probe.h"
#include "identity/memory_probe.h"
#include "identity/os_version_probe.h"
#include "identity/processor_name_normalizer.h"
#include "identity/processor_probe.h"
#include "identity/user_agent.h"
#include "identity/wmi_query.h"
#include "text/utf8.h"

namespace {

void Write(HANDLE output, std::wstring_view text)
{
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(output, &mode)) {
        WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const std::string bytes = Utf8FromWide(text);
    WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void WriteLine(HANDLE output, std::wstring_view label, std::wstring_view value)
{
    std::wstring line(label);
    line += value;
    line += L"\r\n";
    Write(output, line);
}

// The shell's executable: the policies an administrator sets are read for its name.
constexpr wchar_t kShellExecutable[] = L"lumora.exe";

std::wstring OriginText(FixedFolderOrigin origin)
{
    switch (origin) {
    case FixedFolderOrigin::kVariable:
        return L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
    case FixedFolderOrigin::kMachinePolicy:
        return L"policy BrowserExecutableFolder (HKLM)";
    case FixedFolderOrigin::kUserPolicy:
        return L"policy BrowserExecutableFolder (HKCU)";
    case FixedFolderOrigin::kArgument:
        break;
    }
    return L"the caller's folder";
}

// The runtime the shell would take, by the loader's own rules. It is not loaded here,
// so an installed one that would fail to load is still named.
std::wstring RuntimeLine()
{
    if (const std::optional<FixedVersionRuntime> fixed = FindFixedVersionRuntime(kShellExecutable, nullptr)) {
        const std::wstring named = L"fixed version, " + OriginText(fixed->origin) + L", " + fixed->folder;
        // The shell takes no installed runtime instead.
        return fixed->clientLibrary.empty() ? L"none found: " + named + L", without a client library" : named;
    }
    const std::vector<InstalledRuntime> runtimes = FindInstalledRuntimes(kShellExecutable);
    if (runtimes.empty()) {
        return L"none found";
    }
    const InstalledRuntime& runtime = runtimes.front();
    return runtime.version + L", " + runtime.channel + (runtime.perUser ? L", per-user, " : L", per-machine, ")
        + runtime.folder;
}

} // namespace

int main()
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);

    WriteLine(output, L"", ProbeUserAgent());

    const std::wstring osLabel = GetOsVersionLabel();
    WriteLine(output, L"OS label: ", osLabel);
    const std::wstring processorName = GetProcessorName();
    WriteLine(output, L"Processor name: ", processorName);
    WriteLine(output, L"Normalised processor: ", NormalizeProcessorName(processorName));
    WriteLine(output, L"Memory label: ", GetMemoryLabel());
    WriteLine(output, L"Machine model: ", GetMachineModel());
    for (const auto& [className, propertyName] : kProbedWmiProperties) {
        WriteLine(
            output, std::wstring(className) + L"." + propertyName + L": ", QueryWmiProperty(className, propertyName));
    }
    WriteLine(output, L"WebView2 Runtime: ", RuntimeLine());
    return 0;
}
