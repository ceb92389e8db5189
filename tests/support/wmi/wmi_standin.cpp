#include "wmi_standin.h"

#include <chrono>
#include <fstream>
#include <thread>
#include <iterator>

#include "test_host.h"
#include "unix_path.h"
#include "wait_until.h"
#include "wil/resource.h"

namespace {

constexpr wchar_t kLocatorServerKey[]
    = L"Software\\Classes\\CLSID\\{4590F811-1D3A-11D0-891F-00AA004B2E24}\\InprocServer32";

std::optional<std::wstring> ReadServerValue(const wchar_t* name)
{
    wchar_t value[1024];
    DWORD bytes = sizeof value;
    if (RegGetValueW(
            HKEY_LOCAL_MACHINE, kLocatorServerKey, name, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value, &bytes)
        != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(value);
}

bool WriteServerValue(const wchar_t* name, const std::optional<std::wstring>& value)
{
    wil::unique_hkey key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kLocatorServerKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr,
            key.put(), nullptr)
        != ERROR_SUCCESS) {
        return false;
    }
    if (!value) {
        const LSTATUS status = RegDeleteValueW(key.get(), name);
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }
    return RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
               static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)))
        == ERROR_SUCCESS;
}

} // namespace

std::string WhyTheWmiStandinCannotBeRegistered()
{
    return RunningUnderWine() ? std::string()
                              : "the WMI stand-in would replace this machine's WMI locator; it is registered only "
                                "in a throwaway Wine prefix";
}

WmiLocatorStandin::WmiLocatorStandin()
    : m_server(ReadServerValue(nullptr)), m_threadingModel(ReadServerValue(L"ThreadingModel"))
{
    if (!WhyTheWmiStandinCannotBeRegistered().empty()) {
        return;
    }
    // Both: loaded into the caller's apartment, whichever it is, as the real one is.
    m_registered = WriteServerValue(nullptr, WindowsPathFromUnix(LUMORA_WMI_STANDIN_LIBRARY))
        && WriteServerValue(L"ThreadingModel", L"Both");
}

WmiLocatorStandin::~WmiLocatorStandin()
{
    if (!m_registered) {
        return;
    }
    WriteServerValue(nullptr, m_server);
    WriteServerValue(L"ThreadingModel", m_threadingModel);
}

WmiStandinVariables::WmiStandinVariables(const std::wstring& connect, const std::wstring& journal)
{
    SetEnvironmentVariableW(kWmiStandinConnect, connect.c_str());
    SetEnvironmentVariableW(kWmiStandinJournal, journal.c_str());
}

WmiStandinVariables::~WmiStandinVariables()
{
    SetEnvironmentVariableW(kWmiStandinConnect, nullptr);
    SetEnvironmentVariableW(kWmiStandinJournal, nullptr);
}

std::wstring NewWmiStandinJournal()
{
    wchar_t directory[MAX_PATH];
    wchar_t file[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, directory) || !GetTempFileNameW(directory, L"lwm", 0, file)) {
        return {};
    }
    return file;
}

WmiStandinCalls ReadWmiStandinJournal(const std::wstring& path)
{
    WmiStandinCalls calls;
    std::ifstream journal(path.c_str());
    std::string line;
    while (std::getline(journal, line)) {
        calls.entered += line == "connect" ? 1 : 0;
        calls.returned += line == "connected" ? 1 : 0;
    }
    return calls;
}

WedgedWmi::~WedgedWmi()
{
    m_variables.reset();
    if (!m_journal.empty()) {
        DeleteFileW(m_journal.c_str());
    }
}

::testing::AssertionResult WedgedWmi::Set()
{
    if (!m_standin.Registered()) {
        return ::testing::AssertionFailure() << "cannot register the WMI stand-in";
    }
    m_journal = NewWmiStandinJournal();
    if (m_journal.empty()) {
        return ::testing::AssertionFailure() << "no journal file for the WMI stand-in";
    }
    m_variables.emplace(kWmiNeverAnswers, m_journal);
    return ::testing::AssertionSuccess();
}

bool WedgedWmi::WaitUntilEntered() const
{
    // Only keeps a broken run from hanging; nothing is timed.
    return WaitUntil([this] { return Calls().entered != 0; }, std::chrono::seconds(60));
}
