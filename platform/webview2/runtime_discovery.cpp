// The rules by which the runtime vendor's loader chooses a browser runtime, as its
// newest loader binary (1.0.3800.47) behaves; its older ones (1.0.664.37, 1.0.992.28)
// knew neither the channel search kind nor the filter, and read the user-data folder's
// policies hive first. The SDK's header says the per-user install is tried before the
// per-machine one; every binary tries the per-machine one first, and so does this.
#include <windows.h>
#include <runtime_options.h>
#include <webview2_release_channels.h>
#include <webview2_runtimes.h>

#include <array>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/win32_files.h"
#include "text/win32_strings.h"
#include "wil/resource.h"

namespace {

constexpr wchar_t kClientLibrary[] = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
constexpr wchar_t kClientStateKey[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\";
constexpr wchar_t kRuntimeFolderValue[] = L"EBWebView";
constexpr wchar_t kPolicyKey[] = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\";

static_assert(kChannelKeys.size() == kReleaseChannelCount, "one key for each release channel");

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

std::wstring ExpandedText(const std::wstring& text)
{
    // The call counts the terminating null in both of its answers; 0 is a failure, and
    // then nothing is named.
    return TextFromGrowingBuffer([&text](wchar_t* buffer, std::size_t capacity) -> std::size_t {
        const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), buffer, static_cast<DWORD>(capacity));
        if (needed == 0) {
            buffer[0] = L'\0';
            return 0;
        }
        return needed <= capacity ? needed - 1 : needed;
    });
}

// A policy value for one program name, of whatever type and length it is; nothing when
// the value is not there.
std::optional<OptionValue> PolicyValue(HKEY hive, const wchar_t* policy, const wchar_t* valueName)
{
    wil::unique_hkey key;
    if (RegOpenKeyExW(hive, (std::wstring(kPolicyKey) + policy).c_str(), 0, KEY_QUERY_VALUE, key.put())
        != ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD type = REG_NONE;
    DWORD bytes = 0;
    LSTATUS status = RegQueryValueExW(key.get(), valueName, nullptr, &type, nullptr, &bytes);
    std::vector<std::uint8_t> data;
    // The value may grow between the calls.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        data.resize(bytes);
        status = RegQueryValueExW(key.get(), valueName, nullptr, &type, data.data(), &bytes);
        if (status == ERROR_SUCCESS) {
            data.resize(bytes);
            break;
        }
    }
    if (status == ERROR_FILE_NOT_FOUND) {
        return std::nullopt;
    }
    if (status != ERROR_SUCCESS) {
        return OptionValue{OptionValue::Type::kUnreadable, {}, 0};
    }
    bool needsExpansion = false;
    OptionValue value = OptionValueFromRegistry(type, std::span<const std::uint8_t>(data), needsExpansion);
    if (needsExpansion) {
        value.text = ExpandedText(value.text);
    }
    return value;
}

struct DecidingValue {
    OptionPlace place;
    OptionValue value;
};

// The value that decides an option for the program: the first of its places whose value
// decides (runtime_options.h). A variable's text is taken as it stands, unexpanded.
std::optional<DecidingValue> ReadOption(RuntimeOption option, const RuntimeProgram& program)
{
    for (const OptionPlace place : OptionPlaces(option)) {
        std::optional<OptionValue> value;
        if (place == OptionPlace::kVariable) {
            if (std::optional<std::wstring> text = DefinedEnvironmentVariable(OptionVariable(option))) {
                value = OptionValue{OptionValue::Type::kText, std::move(*text), 0};
            }
        } else {
            const bool forEveryProgram = IsPolicyForEveryProgram(place);
            if (!forEveryProgram && program.fileName.empty()) {
                continue;
            }
            value = PolicyValue(IsPolicyOfTheMachine(place) ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                OptionPolicy(option), forEveryProgram ? L"*" : program.fileName.c_str());
        }
        if (value && DecidesOption(option, place, *value)) {
            return DecidingValue{place, std::move(*value)};
        }
    }
    return std::nullopt;
}

// The value's text when it is non-empty text: a folder that names something.
std::optional<std::wstring> NamedFolder(const OptionValue& value)
{
    if (value.type != OptionValue::Type::kText || value.text.empty()) {
        return std::nullopt;
    }
    return value.text;
}

std::optional<std::wstring> RegisteredFolder(HKEY root, const wchar_t* channelKey)
{
    return StringValue(root, std::wstring(kClientStateKey) + channelKey, kRuntimeFolderValue, RRF_SUBKEY_WOW6432KEY);
}

// The channels in the order they are searched: by the search kind if any of its places
// holds one, else by the preference; then the filter.
std::vector<ReleaseChannel> SearchedChannels(const RuntimeProgram& program)
{
    std::optional<DecidingValue> order = ReadOption(RuntimeOption::kChannelSearchKind, program);
    if (!order) {
        order = ReadOption(RuntimeOption::kReleaseChannelPreference, program);
    }
    const bool leastStableFirst = order && ReadsAsOne(order->value);
    const std::optional<DecidingValue> filter = ReadOption(RuntimeOption::kReleaseChannels, program);
    return ChannelSearchOrder(leastStableFirst, ReadReleaseChannels(filter ? filter->value.text : std::wstring()));
}

} // namespace

RuntimeProgram ProgramAt(std::wstring_view path)
{
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring_view::npos) {
        return {{}, std::wstring(path)};
    }
    return {std::wstring(path.substr(0, separator)), std::wstring(path.substr(separator + 1))};
}

RuntimeProgram ThisProgram()
{
    return ProgramAt(ModulePath());
}

std::optional<FixedVersionRuntime> FindFixedVersionRuntime(const RuntimeProgram& program, const wchar_t* argument)
{
    FixedVersionRuntime fixed;
    if (const std::optional<DecidingValue> named = ReadOption(RuntimeOption::kBrowserExecutableFolder, program)) {
        // An empty or unreadable value hides the rest and names no folder.
        std::optional<std::wstring> folder = NamedFolder(named->value);
        if (!folder) {
            return std::nullopt;
        }
        FixedFolderOrigin origin = FixedFolderOrigin::kVariable;
        if (named->place != OptionPlace::kVariable) {
            origin = IsPolicyOfTheMachine(named->place) ? FixedFolderOrigin::kMachinePolicy
                                                        : FixedFolderOrigin::kUserPolicy;
        }
        fixed = {origin, std::move(*folder), {}};
    } else if (argument != nullptr && *argument != L'\0') {
        fixed = {FixedFolderOrigin::kArgument, argument, {}};
    } else {
        return std::nullopt;
    }
    if (std::wstring resolved = ResolveFixedFolder(fixed.folder, program.folder); resolved != fixed.folder) {
        // The program's folder joined with "..\runtime" reads as the folder it names. The
        // path is absolute, so no current folder enters.
        const std::wstring full = TextFromGrowingBuffer([&resolved](wchar_t* buffer, std::size_t capacity) {
            return GetFullPathNameW(resolved.c_str(), static_cast<DWORD>(capacity), buffer, nullptr);
        });
        fixed.folder = full.empty() ? std::move(resolved) : full;
    }
    fixed.clientLibrary = ClientLibraryIn(fixed.folder).value_or(std::wstring());
    return fixed;
}

std::vector<InstalledRuntime> FindInstalledRuntimes(const RuntimeProgram& program)
{
    std::vector<InstalledRuntime> runtimes;
    for (const ReleaseChannel searched : SearchedChannels(program)) {
        const ChannelKey& channel = kChannelKeys[static_cast<std::size_t>(searched)];
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            const std::optional<std::wstring> registered = RegisteredFolder(root, channel.key);
            if (!registered) {
                continue;
            }
            // A trailing separator is forgiven, though the vendor's loader finds nothing there.
            std::wstring folder = WithoutTrailingSeparators(*registered);
            const RuntimeVersion version = ReadVersionFolderName(folder.substr(folder.find_last_of(L"\\/") + 1));
            if (!IsAcceptedVersion(version)) {
                continue;
            }
            if (std::optional<std::wstring> library = ClientLibraryIn(folder)) {
                runtimes.push_back({VersionText(version), channel.name, root == HKEY_CURRENT_USER, std::move(folder),
                    std::move(*library)});
            }
        }
    }
    return runtimes;
}

std::optional<std::wstring> FindUserDataFolder(const RuntimeProgram& program, const wchar_t* argument)
{
    if (std::optional<DecidingValue> named = ReadOption(RuntimeOption::kUserDataFolder, program)) {
        // The variable goes to the runtime as it stands, even empty; a policy's empty or
        // unreadable value names none.
        if (named->place == OptionPlace::kVariable) {
            return std::move(named->value.text);
        }
        return NamedFolder(named->value);
    }
    if (argument != nullptr) {
        return std::wstring(argument);
    }
    return std::nullopt;
}
