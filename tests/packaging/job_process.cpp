#include "job_process.h"

#include <vector>

#include "wil/resource.h"

namespace {

struct AttributeList {
    explicit AttributeList(HANDLE* inherited)
    {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
        if (InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            initialised = list;
            if (UpdateProcThreadAttribute(
                    list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof(HANDLE), nullptr, nullptr)) {
                ready = list;
            }
        }
    }
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;
    ~AttributeList()
    {
        if (initialised) {
            DeleteProcThreadAttributeList(initialised);
        }
    }

    std::vector<BYTE> storage;
    LPPROC_THREAD_ATTRIBUTE_LIST initialised = nullptr;
    LPPROC_THREAD_ATTRIBUTE_LIST ready = nullptr;
};

} // namespace

std::optional<DWORD> RunUntilJobIsEmpty(const std::wstring& commandLine, std::chrono::milliseconds timeout)
{
    const wil::unique_handle job(CreateJobObjectW(nullptr, nullptr));
    const wil::unique_handle port(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    if (!job || !port) {
        return std::nullopt;
    }
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{job.get(), port.get()};
    // Whatever is still running when the job handle closes (a timeout, a failed test)
    // ends with it.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(
            job.get(), JobObjectAssociateCompletionPortInformation, &association, sizeof association)
        || !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        return std::nullopt;
    }

    // Only the NUL device is inherited: under Wine a child otherwise keeps our Unix
    // stdio, and whoever reads our output would wait for it too.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    wil::unique_hfile nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!nul) {
        return std::nullopt;
    }
    HANDLE inherited = nul.get();
    const AttributeList attributes(&inherited);
    if (!attributes.ready) {
        return std::nullopt;
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nul.get();
    startup.StartupInfo.hStdOutput = nul.get();
    startup.StartupInfo.hStdError = nul.get();
    startup.lpAttributeList = attributes.ready;

    // Suspended until it is in the job, so nothing it starts can escape the job.
    std::wstring line = commandLine;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT,
            nullptr, nullptr, &startup.StartupInfo, &info)) {
        return std::nullopt;
    }
    const wil::unique_handle process(info.hProcess);
    const wil::unique_handle thread(info.hThread);
    if (!AssignProcessToJobObject(job.get(), process.get())) {
        TerminateProcess(process.get(), 1);
        return std::nullopt;
    }
    ResumeThread(thread.get());

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED detail = nullptr;
        if (left.count() <= 0
            || !GetQueuedCompletionStatus(port.get(), &message, &key, &detail, static_cast<DWORD>(left.count()))) {
            return std::nullopt;
        }
        if (key == reinterpret_cast<ULONG_PTR>(job.get()) && message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
            break;
        }
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code)) {
        return std::nullopt;
    }
    return code;
}
