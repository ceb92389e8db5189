// lumora-identity: prints the user agent this machine sends, then the probe values
// behind it, one labelled line each:
//
//   <user agent>
//   OS label: ...
//   Processor name: ...         (raw, as WMI reports it)
//   Normalised processor: ...
//   Memory label: ...
//   Machine model: ...
//
// Output is UTF-8 with CRLF line ends. It is written with WriteFile as bytes, so no C
// runtime text mode translates anything; on an interactive console the text goes out
// as UTF-16 through WriteConsoleW instead, which shows it whatever the console's code
// page is.

#include <windows.h>

#include <string>
#include <string_view>

#include "identity/machine_model_probe.h"
#include "identity/memory_probe.h"
#include "identity/os_version_probe.h"
#include "identity/processor_name_normalizer.h"
#include "identity/processor_probe.h"
#include "identity/user_agent.h"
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
    return 0;
}
