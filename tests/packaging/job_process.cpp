#include "job_process.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "text/win32_files.h"
#include "text/win32_strings.h"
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

// The bytes of the program a process runs; empty when they cannot be read.
std::string ImageBytes(HANDLE process)
{
    std::wstring path(32768, L'\0');
    DWORD length = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &length)) {
        return {};
    }

    path.resize(length);
    return ReadWholeFile(path).value_or(std::string());
}

// A start that failed, told on standard error with its step and error, so that the
// test's own message ("did not start", "did not end") comes with its cause.
bool StartFailed(const char* step, const std::wstring& commandLine)
{
    const DWORD error = GetLastError();
    std::fprintf(stderr, "cannot start %ls: %s failed with error %lu\n", commandLine.c_str(), step, error);
    SetLastError(error);
    return false;
}

} // namespace

bool JobProcess::Start(const std::wstring& commandLine)
{
    m_job.reset(CreateJobObjectW(nullptr, nullptr));
    m_port.reset(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    if (!m_job || !m_port) {
        return StartFailed("CreateJobObjectW or CreateIoCompletionPort", commandLine);
    }
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{m_job.get(), m_port.get()};
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(
            m_job.get(), JobObjectAssociateCompletionPortInformation, &association, sizeof association)
        || !SetInformationJobObject(m_job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        return StartFailed("SetInformationJobObject", commandLine);
    }

    // Only the NUL device is inherited: under Wine a child otherwise keeps our Unix
    // stdio, and whoever reads our output would wait for it too.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    wil::unique_hfile nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!nul) {
        return StartFailed("CreateFileW(NUL)", commandLine);
    }
    HANDLE inherited = nul.get();
    const AttributeList attributes(&inherited);
    if (!attributes.ready) {
        return StartFailed("UpdateProcThreadAttribute", commandLine);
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
        return StartFailed("CreateProcessW", commandLine);
    }
    m_process.reset(info.hProcess);
    const wil::unique_handle thread(info.hThread);
    if (!AssignProcessToJobObject(m_job.get(), m_process.get())) {
        const DWORD error = GetLastError();
        TerminateProcess(m_process.get(), 1);
        m_process.reset();
        SetLastError(error);
        return StartFailed("AssignProcessToJobObject", commandLine);
    }
    m_programBytes = ImageBytes(m_process.get());
    ResumeThread(thread.get());
    return true;
}

std::optional<DWORD> JobProcess::WaitUntilEmpty(std::chrono::milliseconds timeout)
{
    if (!m_process) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        // Woken now and then to look again at processes that were too new to tell.
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED detail = nullptr;
        const bool got = GetQueuedCompletionStatus(
            m_port.get(), &message, &key, &detail, static_cast<DWORD>(std::min<long long>(left.count(), 50)));
        ClassifyStarted();
        if (!got || key != reinterpret_cast<ULONG_PTR>(m_job.get())) {
            continue;
        }
        if (message == JOB_OBJECT_MSG_NEW_PROCESS) {
            KeepStarted(static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(detail)));
        } else if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
            break;
        }
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(m_process.get(), &code)) {
        return std::nullopt;
    }
    for (const wil::unique_handle& copy : m_copies) {
        DWORD copyCode = 0;
        if (code == 0 && GetExitCodeProcess(copy.get(), &copyCode)) {
            code = copyCode;
        }
    }
    return code;
}

void JobProcess::KeepStarted(DWORD processId) const
{
    if (processId == GetProcessId(m_process.get())
        || std::find(m_seen.begin(), m_seen.end(), processId) != m_seen.end()) {
        return;
    }
    m_seen.push_back(processId);
    if (HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, processId)) {
        m_unclassified.emplace_back(process);
    }
    ClassifyStarted();
}

void JobProcess::ClassifyStarted() const
{
    // A process that has just started may not name its program yet.
    std::erase_if(m_unclassified, [this](wil::unique_handle& process) {
        const std::string bytes = ImageBytes(process.get());
        if (bytes.empty()) {
            return WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
        }
        if (bytes == m_programBytes) {
            m_copies.push_back(std::move(process));
        }
        return true;
    });
}

std::vector<DWORD> JobProcess::ProcessIds() const
{
    if (!m_job) {
        return {};
    }
    // The list's header and room for more processes than an installer starts.
    std::vector<ULONG_PTR> buffer(1 + 64);
    auto* ids = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
    const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(ULONG_PTR));
    if (!QueryInformationJobObject(m_job.get(), JobObjectBasicProcessIdList, ids, bytes, nullptr)) {
        return {};
    }
    const ULONG_PTR* first = ids->ProcessIdList;
    std::vector<DWORD> result;
    for (DWORD i = 0; i < ids->NumberOfProcessIdsInList; ++i) {
        result.push_back(static_cast<DWORD>(first[i]));
        KeepStarted(result.back());
    }
    return result;
}

std::optional<DWORD> RunUntilJobIsEmpty(const std::wstring& commandLine, std::chrono::milliseconds timeout)
{
    JobProcess job;
    if (!job.Start(commandLine)) {
        return std::nullopt;
    }
    return job.WaitUntilEmpty(timeout);
}
