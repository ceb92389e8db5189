#include "program_output.h"

#include <thread>

#include "process_launch.h"
#include "wil/resource.h"

namespace {

struct Pipe {
    wil::unique_handle reader;
    wil::unique_handle writer; // inherited by the child
};

std::optional<Pipe> MakePipe()
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        return std::nullopt;
    }
    Pipe pipe{wil::unique_handle(readEnd), wil::unique_handle(writeEnd)};
    SetHandleInformation(pipe.reader.get(), HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

std::thread Drain(HANDLE reader, std::string& into)
{
    return std::thread([reader, &into] {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(reader, buffer, sizeof buffer, &read, nullptr) && read > 0) {
            into.append(buffer, read);
        }
    });
}

} // namespace

std::optional<ProgramOutput> RunProgram(const std::wstring& program, std::chrono::milliseconds timeout)
{
    std::optional<Pipe> output = MakePipe();
    std::optional<Pipe> error = MakePipe();
    if (!output || !error) {
        return std::nullopt;
    }
    std::optional<LaunchedProcess> launched
        = LaunchProcess(program, nullptr, nullptr, output->writer.get(), error->writer.get(), CREATE_NO_WINDOW);
    if (!launched) {
        return std::nullopt;
    }
    const wil::unique_handle process(std::move(launched->process));
    // Only the child may hold the write ends now, so the readers see the end of the output.
    output->writer.reset();
    error->writer.reset();

    ProgramOutput result;
    std::thread outputDrain = Drain(output->reader.get(), result.standardOutput);
    std::thread errorDrain = Drain(error->reader.get(), result.standardError);
    const bool ended = WaitForSingleObject(process.get(), static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), 5000);
    }
    outputDrain.join();
    errorDrain.join();
    if (!ended || !GetExitCodeProcess(process.get(), &result.exitCode)) {
        return std::nullopt;
    }
    return result;
}

std::string FirstLine(const std::string& text)
{
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}
