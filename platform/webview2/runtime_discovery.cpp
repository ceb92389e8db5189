// The rules by which the runtime vendor's loader chooses a browser runtime, as its
// loader binaries (1.0.664.37 and 1.0.992.28) behave. Their header says the per-user
// install is tried before the per-machine one; both binaries try the per-machine one
// first, and so does this.
#include <windows.h>
#include <webview2_release_channels.h>
#include <webview2_runtimes.h>

#include <algorithm>
#include <array>
#include <cwchar>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/ascii.h"
#include "text/win32_files.h"
#include "text/win32_strings.h"

namespace {

// The oldest version accepted, 86.0.616.0, is the runtime's first stable release: the
// base interfaces the shell calls are all there, and the settings route of the user
// agent, which it lacks, has its fallback.
constexpr unsigned long kOldestVersion[] = {86, 0, 616, 0};

constexpr wchar_t kClientLibrary[] = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
constexpr wchar_t kClientStateKey[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\";
constexpr wchar_t kRuntimeFolderValue[] = L"EBWebView";
constexpr wchar_t kPolicyKey[] = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\";

// A drive-letter path or a UNC path; anything else would be resolved against the
// current folder or the library search path.
bool IsAbsolutePath(std::wstring_view path) noexcept
{
    const bool drive
        = path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    const bool unc = path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
    return drive || unc;
}

std::wstring WithoutTrailingSeparators(std::wstring path)
{
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) {
        path.pop_back();
    }
    return path;
}

// The client library of the runtime in a folder, if it is there; only absolute folders
// count.
std::optional<std::wstring> ClientLibraryIn(const std::wstring& folder)
{
    if (!IsAbsolutePath(folder)) {
        return std::nullopt;
    }
    std::wstring library = WithoutTrailingSeparators(folder) + kClientLibrary;
    if (!IsFile(library)) {
        return std::nullopt;
    }
    return library;
}

// "120.0.2210.91" -> true: four dotted numbers, none below the oldest version's.
bool IsAcceptedVersion(std::wstring_view version)
{
    unsigned long numbers[4] = {};
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at >= version.size() || version[at] != L'.') {
                return false;
            }
            ++at;
        }
        const std::size_t start = at;
        unsigned long number = 0;
        while (at < version.size() && IsAsciiDigit(version[at]) && at - start < 9) {
            number = number * 10 + static_cast<unsigned long>(version[at] - L'0');
            ++at;
        }
        if (at == start || (at < version.size() && IsAsciiDigit(version[at]))) {
            return false;
        }
        numbers[i] = number;
    }
    if (at != version.size()) {
        return false;
    }
    return !std::lexicographical_compare(
        std::begin(numbers), std::end(numbers), std::begin(kOldestVersion), std::end(kOldestVersion));
}

std::optional<std::wstring> StringValue(HKEY root, const std::wstring& subkey, const wchar_t* name, DWORD flags)
{
    flags |= RRF_RT_REG_SZ;
    DWORD bytes = 0;
    if (RegGetValueW(root, subkey.c_str(), name, flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS
        || bytes < sizeof(wchar_t)) {
        return std::nullopt;
    }
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(root, subkey.c_str(), name, flags, nullptr, value.data(), &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.resize(std::wcslen(value.c_str()));
    return value;
}

struct PolicyValue {
    HKEY hive;
    std::wstring text; // a REG_SZ as it stands; a REG_DWORD in decimal
};

// The first value a policy sets for the program: the machine's before the user's, the
// program's own name before "*". Empty strings count as unset.
std::optional<PolicyValue> ReadPolicy(const wchar_t* policy, std::wstring_view executableName, bool takesNumber)
{
    const std::wstring key = std::wstring(kPolicyKey) + policy;
    const std::wstring ownName(executableName);
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        for (const wchar_t* name : {ownName.c_str(), L"*"}) {
            if (*name == L'\0') {
                continue;
            }
            if (takesNumber) {
                DWORD number = 0;
                DWORD bytes = sizeof number;
                if (RegGetValueW(hive, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &number, &bytes)
                    == ERROR_SUCCESS) {
                    return PolicyValue{hive, std::to_wstring(number)};
                }
            }
            if (std::optional<std::wstring> text = StringValue(hive, key, name, 0); text && !text->empty()) {
                return PolicyValue{hive, std::move(*text)};
            }
        }
    }
    return std::nullopt;
}

std::optional<std::wstring> RegisteredFolder(HKEY root, const wchar_t* channelKey)
{
    return StringValue(root, std::wstring(kClientStateKey) + channelKey, kRuntimeFolderValue, RRF_SUBKEY_WOW6432KEY);
}

bool ChannelsReversed(std::wstring_view executableName)
{
    if (const std::optional<std::wstring> preference = EnvironmentVariable(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE")) {
        return *preference == L"1";
    }
    const std::optional<PolicyValue> policy = ReadPolicy(L"ReleaseChannelPreference", executableName, true);
    return policy && policy->text == L"1";
}

} // namespace

std::wstring ProgramFileName()
{
    const std::wstring path = ModulePath();
    return path.substr(path.find_last_of(L"\\/") + 1);
}

std::optional<FixedVersionRuntime> FindFixedVersionRuntime(std::wstring_view executableName, const wchar_t* argument)
{
    FixedVersionRuntime fixed;
    if (std::optional<std::wstring> folder = EnvironmentVariable(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER")) {
        fixed = {FixedFolderOrigin::kVariable, std::move(*folder), {}};
    } else if (std::optional<PolicyValue> policy = ReadPolicy(L"BrowserExecutableFolder", executableName, false)) {
        const FixedFolderOrigin origin
            = policy->hive == HKEY_LOCAL_MACHINE ? FixedFolderOrigin::kMachinePolicy : FixedFolderOrigin::kUserPolicy;
        fixed = {origin, std::move(policy->text), {}};
    } else if (argument != nullptr && *argument != L'\0') {
        fixed = {FixedFolderOrigin::kArgument, argument, {}};
        // A relative folder is the program's own folder's.
        if (!IsAbsolutePath(fixed.folder)) {
            const std::wstring program = ModulePath();
            const std::size_t separator = program.find_last_of(L"\\/");
            if (separator == std::wstring::npos) {
                return fixed;
            }
            fixed.folder = program.substr(0, separator + 1) + fixed.folder;
        }
    } else {
        return std::nullopt;
    }
    fixed.clientLibrary = ClientLibraryIn(fixed.folder).value_or(std::wstring());
    return fixed;
}

std::vector<InstalledRuntime> FindInstalledRuntimes(std::wstring_view executableName)
{
    std::vector<InstalledRuntime> runtimes;
    const bool reversed = ChannelsReversed(executableName);
    for (std::size_t i = 0; i < kReleaseChannels.size(); ++i) {
        const ReleaseChannel& channel = kReleaseChannels[reversed ? kReleaseChannels.size() - 1 - i : i];
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            const std::optional<std::wstring> registered = RegisteredFolder(root, channel.key);
            if (!registered) {
                continue;
            }
            // A trailing separator is forgiven, though the vendor's loader finds nothing there.
            std::wstring folder = WithoutTrailingSeparators(*registered);
            std::wstring version = folder.substr(folder.find_last_of(L"\\/") + 1);
            if (!IsAcceptedVersion(version)) {
                continue;
            }
            if (std::optional<std::wstring> library = ClientLibraryIn(folder)) {
                runtimes.push_back({std::move(version), channel.name, root == HKEY_CURRENT_USER, std::move(folder),
                    std::move(*library)});
            }
        }
    }
    return runtimes;
}

std::optional<std::wstring> FindUserDataFolder(std::wstring_view executableName, const wchar_t* argument)
{
    if (std::optional<std::wstring> folder = EnvironmentVariable(L"WEBVIEW2_USER_DATA_FOLDER")) {
        return folder;
    }
    if (std::optional<PolicyValue> policy = ReadPolicy(L"UserDataFolder", executableName, false)) {
        return std::move(policy->text);
    }
    if (argument != nullptr) {
        return std::wstring(argument);
    }
    return std::nullopt;
}
