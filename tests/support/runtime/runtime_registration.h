// The installed browser runtime's registrations, as the loader reads them: per channel,
// under HKCU or HKLM in the 32-bit registry view, the string value EBWebView = the
// runtime's folder. Tests set their own and put the run's back.
#pragma once

#include <windows.h>
#include <webview2_release_channels.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The channels' keys, from the loader's own table.
inline constexpr const wchar_t* kStableChannel = kChannelKeys[0].key;
inline constexpr const wchar_t* kBetaChannel = kChannelKeys[1].key;
inline constexpr const wchar_t* kDevChannel = kChannelKeys[2].key;
inline constexpr const wchar_t* kCanaryChannel = kChannelKeys[3].key;
inline constexpr const wchar_t* kInternalChannel = kChannelKeys[4].key;
static_assert(std::wstring_view(kChannelKeys[0].name) == L"stable" && std::wstring_view(kChannelKeys[1].name) == L"beta"
    && std::wstring_view(kChannelKeys[2].name) == L"dev" && std::wstring_view(kChannelKeys[3].name) == L"canary"
    && std::wstring_view(kChannelKeys[4].name) == L"internal");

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

// Why a test that changes the runtime's registration is skipped on Windows.
inline constexpr char kChangesRuntimeRegistration[]
    = "changes the browser runtime's registration: it runs only in a throwaway Wine prefix and never touches a "
      "real runtime's registration";
