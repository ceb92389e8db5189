#include "program_output.h"

#include <thread>

#include "process_launch.h"
#include "wil/resource.h"

std::optional<ProgramOutput> RunProgram(const std::wstring& program, std::chrono::milliseconds timeout)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        return std::nullopt;
    }
    wil::unique_handle reader(readEnd);
    wil::unique_handle writer(writeEnd);
    SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
    std::optional<LaunchedProcess> launched
        = LaunchProcess(program, nullptr, nullptr, writer.get(), nullptr, CREATE_NO_WINDOW);
    if (!launched) {
        return std::nullopt;
    }
    const wil::unique_handle process(std::move(launched->process));
    // Only the child may hold the write end now, so the reader sees the end of the output.
    writer.reset();

    ProgramOutput output;
    std::thread drain([&] {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(reader.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
            output.standardOutput.append(buffer, read);
        }
    });
    const bool ended = WaitForSingleObject(process.get(), static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), 5000);
    }
    drain.join();
    if (!ended || !GetExitCodeProcess(process.get(), &output.exitCode)) {
        return std::nullopt;
    }
    return output;
}

std::string FirstLine(const std::string& text)
{
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}
