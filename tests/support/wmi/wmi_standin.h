// The WMI stand-in (tests/wmi_standin) as the tests use it: registered in the prefix as
// WMI's locator while a test runs, its settings for the processes a test starts, and its
// journal read back.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

// The stand-in's variables (see tests/wmi_standin/wmi_locator_standin.cpp).
inline constexpr wchar_t kWmiStandinConnect[] = L"WMI_STANDIN_CONNECT";
inline constexpr wchar_t kWmiStandinJournal[] = L"WMI_STANDIN_JOURNAL";
// A ConnectServer that never returns: a wedged WMI.
inline constexpr wchar_t kWmiNeverAnswers[] = L"never";

// Why a test cannot register the stand-in here, or nothing: only a throwaway Wine prefix
// may have its WMI locator replaced, never a real machine.
std::string WhyTheWmiStandinCannotBeRegistered();

// The stand-in registered as the prefix's WMI locator for as long as this lives; then
// the registration found is put back. Processes without the stand-in's variables get
// the real locator's answers through it meanwhile.
class WmiLocatorStandin {
public:
    WmiLocatorStandin();
    WmiLocatorStandin(const WmiLocatorStandin&) = delete;
    WmiLocatorStandin& operator=(const WmiLocatorStandin&) = delete;
    ~WmiLocatorStandin();

    // False when the stand-in could not be registered.
    bool Registered() const noexcept { return m_registered; }

private:
    std::optional<std::wstring> m_server;
    std::optional<std::wstring> m_threadingModel;
    bool m_registered = false;
};

// The stand-in's variables set in this process, which the stand-in reads here and the
// programs started from here inherit; removed again when this goes.
class WmiStandinVariables {
public:
    WmiStandinVariables(const std::wstring& connect, const std::wstring& journal);
    WmiStandinVariables(const WmiStandinVariables&) = delete;
    WmiStandinVariables& operator=(const WmiStandinVariables&) = delete;
    ~WmiStandinVariables();
};

// A new, empty journal file in the temporary folder; empty when none could be made.
std::wstring NewWmiStandinJournal();

// How often the journal says ConnectServer was entered, and how often it returned.
struct WmiStandinCalls {
    int entered = 0;
    int returned = 0;
};
WmiStandinCalls ReadWmiStandinJournal(const std::wstring& path);

// A WMI that never answers this process and the programs it starts: the stand-in
// registered, its variables set, a fresh journal; all undone when this goes.
class WedgedWmi {
public:
    WedgedWmi() = default;
    WedgedWmi(const WedgedWmi&) = delete;
    WedgedWmi& operator=(const WedgedWmi&) = delete;
    ~WedgedWmi();

    // Registers and sets; a failure says what could not be done.
    ::testing::AssertionResult Set();
    // The journal so far.
    WmiStandinCalls Calls() const { return ReadWmiStandinJournal(m_journal); }
    // Polls until a ConnectServer has been entered; false when none was in time.
    bool WaitUntilEntered() const;

private:
    WmiLocatorStandin m_standin;
    std::wstring m_journal;
    std::optional<WmiStandinVariables> m_variables;
};
