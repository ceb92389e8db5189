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
// Every WMI value is read once, on a worker thread; the tool waits for it at most
// kWmiWaitMilliseconds. A value that has not come by then prints as "-", as a failed query does,
// and a line on standard error names it; the worker is left behind and ends with the
// process.
//
// Output is UTF-8 with CRLF line ends. It is written with WriteFile as bytes, so no C
// runtime text mode translates anything; on an interactive console the text goes out
// as UTF-16 through WriteConsoleW instead, which shows it whatever the console's code
// page is.

#include <windows.h>
#include <webview2_runtimes.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "identity/machine_model_probe.h"
#include "identity/memory_probe.h"
#include "identity/os_version_probe.h"
#include "identity/processor_name_normalizer.h"
#include "identity/processor_probe.h"
#include "identity/missing_value.h"
#include "identity/user_agent.h"
#include "identity/wmi_query.h"
#include "text/utf8.h"
#include "wil/resource.h"

namespace {

// How long the tool waits for WMI, all values together. A healthy machine answers the
// nine queries in well under a second; one just started may take a few seconds for its
// first while the service starts. A wedged WMI never answers.
constexpr DWORD kWmiWaitMilliseconds = 10'000;

constexpr std::size_t kWmiValueCount = std::size(kProbedWmiProperties);

// The values read so far, in the table's order; shared with the worker, which may still
// be in a query that never returns when the tool exits.
struct WmiReads {
    std::mutex lock;
    std::vector<std::optional<std::wstring>> values = std::vector<std::optional<std::wstring>>(kWmiValueCount);
};

DWORD WINAPI ReadWmiValues(void* parameter) noexcept
{
    const std::unique_ptr<std::shared_ptr<WmiReads>> reference(static_cast<std::shared_ptr<WmiReads>*>(parameter));
    for (std::size_t i = 0; i < kWmiValueCount; ++i) {
        std::wstring value = QueryWmiProperty(kProbedWmiProperties[i].className, kProbedWmiProperties[i].propertyName);
        const std::lock_guard guard((*reference)->lock);
        (*reference)->values[i] = std::move(value);
    }
    return 0;
}

// Every value of the table that WMI gave within the wait; nothing for the others.
std::vector<std::optional<std::wstring>> ReadWmiValuesWithinTheWait()
{
    auto reads = std::make_shared<WmiReads>();
    auto threadReference = std::make_unique<std::shared_ptr<WmiReads>>(reads);
    const wil::unique_handle thread(CreateThread(nullptr, 0, ReadWmiValues, threadReference.get(), 0, nullptr));
    if (thread) {
        threadReference.release(); // the thread's own from now on
        WaitForSingleObject(thread.get(), kWmiWaitMilliseconds);
    }
    const std::lock_guard guard(reads->lock);
    return reads->values;
}

std::wstring NameOf(const WmiProperty& property)
{
    return std::wstring(property.className) + L"." + property.propertyName;
}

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

// The shell, as the tool is installed beside it: the policies an administrator sets are
// read for its name, and a relative folder is its folder's.
RuntimeProgram Shell()
{
    return {ThisProgram().folder, L"lumora.exe"};
}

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
    const RuntimeProgram shell = Shell();
    if (const std::optional<FixedVersionRuntime> fixed = FindFixedVersionRuntime(shell, nullptr)) {
        const std::wstring named = L"fixed version, " + OriginText(fixed->origin) + L", " + fixed->folder;
        // The shell takes no installed runtime instead.
        return fixed->clientLibrary.empty() ? L"none found: " + named + L", without a client library" : named;
    }
    const std::vector<InstalledRuntime> runtimes = FindInstalledRuntimes(shell);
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

    const std::vector<std::optional<std::wstring>> wmiValues = ReadWmiValuesWithinTheWait();
    for (std::size_t i = 0; i < kWmiValueCount; ++i) {
        if (!wmiValues[i]) {
            Write(GetStdHandle(STD_ERROR_HANDLE),
                L"lumora-identity: WMI did not answer the query for " + NameOf(kProbedWmiProperties[i]) + L" within "
                    + std::to_wstring(kWmiWaitMilliseconds / 1000) + L" s; it counts as missing (-)\r\n");
        }
    }
    // The probes choose from these values as they would from WMI itself.
    const WmiPropertyQuery readValues = [&wmiValues](const std::wstring& className, const std::wstring& propertyName) {
        for (std::size_t i = 0; i < kWmiValueCount; ++i) {
            if (className == kProbedWmiProperties[i].className
                && propertyName == kProbedWmiProperties[i].propertyName) {
                return wmiValues[i].value_or(std::wstring(kMissingValue));
            }
        }
        return std::wstring(kMissingValue);
    };

    const std::wstring osLabel = GetOsVersionLabel();
    const std::wstring processorName = GetProcessorName(readValues);
    const std::wstring processorLabel = NormalizeProcessorName(processorName);
    const std::wstring memoryLabel = GetMemoryLabel();
    const std::wstring machineModel = GetMachineModel(readValues);

    WriteLine(output, L"", ComposeUserAgent(osLabel, processorLabel, memoryLabel, machineModel));
    WriteLine(output, L"OS label: ", osLabel);
    WriteLine(output, L"Processor name: ", processorName);
    WriteLine(output, L"Normalised processor: ", processorLabel);
    WriteLine(output, L"Memory label: ", memoryLabel);
    WriteLine(output, L"Machine model: ", machineModel);
    for (std::size_t i = 0; i < kWmiValueCount; ++i) {
        WriteLine(output, NameOf(kProbedWmiProperties[i]) + L": ", wmiValues[i].value_or(std::wstring(kMissingValue)));
    }
    WriteLine(output, L"WebView2 Runtime: ", RuntimeLine());
    return 0;
}
