// The installed browser runtime's registrations, as the loader reads them: per channel,
// under HKCU or HKLM in the 32-bit registry view, the string value EBWebView = the
// runtime's folder. Tests set their own and put the run's back.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

inline constexpr const wchar_t* kStableChannel = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr const wchar_t* kBetaChannel = L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
inline constexpr const wchar_t* kDevChannel = L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}";
inline constexpr const wchar_t* kCanaryChannel = L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
inline constexpr const wchar_t* kInternalChannel = L"{BE59E8FD-089A-411B-A3B0-051D9E417818}";

// The client library inside a runtime folder.
inline constexpr wchar_t kRuntimeClientLibrary[] = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";

std::optional<std::wstring> ReadRuntimeRegistration(HKEY hive, const wchar_t* channel);
// Writes the folder, or removes the value when there is none; false on failure.
bool WriteRuntimeRegistration(HKEY hive, const wchar_t* channel, const std::optional<std::wstring>& folder);

// The loader's policies: Software\Policies\Microsoft\Edge\WebView2\<policy> in either
// hive, one value per program (its executable's file name, or "*"). Only tests in the
// run's own prefix write them. Each returns false on failure.
inline constexpr const wchar_t* kFolderPolicy = L"BrowserExecutableFolder";
inline constexpr const wchar_t* kChannelPreferencePolicy = L"ReleaseChannelPreference";
inline constexpr const wchar_t* kDataFolderPolicy = L"UserDataFolder";
inline constexpr const wchar_t* kChannelSearchKindPolicy = L"ChannelSearchKind";
inline constexpr const wchar_t* kReleaseChannelsPolicy = L"ReleaseChannels";
// A REG_SZ (or, given the type, REG_EXPAND_SZ) with its terminating null, a REG_DWORD,
// or data of any type and length as it stands.
bool WriteRuntimePolicy(
    HKEY hive, const wchar_t* policy, const std::wstring& program, const std::wstring& text, DWORD type = REG_SZ);
bool WriteRuntimePolicy(HKEY hive, const wchar_t* policy, const std::wstring& program, DWORD number);
bool WriteRuntimePolicyData(
    HKEY hive, const wchar_t* policy, const std::wstring& program, DWORD type, const std::string& data);
// Removes every policy of the loader from both hives.
bool ClearRuntimePolicies();

// The prefix's runtime registrations (both hives, every channel), put back as they were
// when this goes.
class SavedRuntimeRegistrations {
public:
    SavedRuntimeRegistrations();
    SavedRuntimeRegistrations(const SavedRuntimeRegistrations&) = delete;
    SavedRuntimeRegistrations& operator=(const SavedRuntimeRegistrations&) = delete;
    ~SavedRuntimeRegistrations();

    // Leaves the prefix without any runtime registered; false on failure.
    bool Clear() const;

private:
    struct Saved {
        HKEY hive;
        const wchar_t* channel;
        std::optional<std::wstring> folder;
    };
    std::vector<Saved> m_saved;
};
