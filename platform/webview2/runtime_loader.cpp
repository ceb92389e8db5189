// The loader of the browser runtime: finds a fixed-version runtime folder or the
// installed runtimes, loads a client library by full path and hands the environment
// request to it.
#include <WebView2.h>
#include <webview2_runtimes.h>

#include <array>
#include <cwchar>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/ascii.h"
#include "text/win32_strings.h"
#include "wil/resource.h"

namespace {

// The oldest runtime whose version's third number reaches this has every interface
// the shell calls.
constexpr unsigned long kMinimumBuild = 622;

constexpr wchar_t kClientLibrary[] = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
constexpr char kEntryPoint[] = "CreateWebViewEnvironmentWithOptionsInternal";
constexpr wchar_t kClientStateKey[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\";
constexpr wchar_t kRuntimeFolderValue[] = L"EBWebView";

struct Channel {
    const wchar_t* key;
    const wchar_t* name;
};

// Release channels in the default order of preference: stable, beta, dev, canary.
constexpr std::array<Channel, 4> kChannels = {{
    {L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", L"stable"},
    {L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}", L"beta"},
    {L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}", L"dev"},
    {L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}", L"canary"},
}};

enum RuntimeType : int { kInstalledRuntime = 0, kFixedVersionRuntime = 1 };

using CreateEnvironmentInternal
    = HRESULT(STDMETHODCALLTYPE*)(bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder,
        IUnknown* environmentOptions, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// A drive-letter path or a UNC path; anything else would be resolved against the
// current folder or the library search path.
bool IsAbsolutePath(std::wstring_view path) noexcept
{
    const bool drive
        = path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    const bool unc = path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
    return drive || unc;
}

bool IsFile(const std::wstring& path) noexcept
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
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

std::wstring ProgramFolder()
{
    const std::wstring path = ModulePath();
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring{} : path.substr(0, separator);
}

// "120.0.2210.91" -> 2210; nullopt unless the name starts with three dotted numbers.
std::optional<unsigned long> BuildNumber(std::wstring_view version)
{
    unsigned long numbers[3] = {};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at >= version.size() || version[at] != L'.') {
                return std::nullopt;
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
            return std::nullopt;
        }
        numbers[i] = number;
    }
    if (at < version.size() && version[at] != L'.') {
        return std::nullopt;
    }
    return numbers[2];
}

std::optional<std::wstring> RegisteredFolder(HKEY root, const wchar_t* channelKey)
{
    const std::wstring subkey = std::wstring(kClientStateKey) + channelKey;
    constexpr DWORD kFlags = RRF_RT_REG_SZ | RRF_SUBKEY_WOW6432KEY;
    DWORD bytes = 0;
    if (RegGetValueW(root, subkey.c_str(), kRuntimeFolderValue, kFlags, nullptr, nullptr, &bytes) != ERROR_SUCCESS
        || bytes < sizeof(wchar_t)) {
        return std::nullopt;
    }
    std::wstring folder(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(root, subkey.c_str(), kRuntimeFolderValue, kFlags, nullptr, folder.data(), &bytes)
        != ERROR_SUCCESS) {
        return std::nullopt;
    }
    folder.resize(std::wcslen(folder.c_str()));
    return folder;
}

// The fixed-version runtime's client library, when the caller or the variable names a
// folder; nullopt when neither does. An empty library means the named folder has none.
std::optional<std::wstring> FixedVersionLibrary(PCWSTR browserExecutableFolder)
{
    if (browserExecutableFolder != nullptr && *browserExecutableFolder != L'\0') {
        std::wstring folder = browserExecutableFolder;
        if (!IsAbsolutePath(folder)) {
            const std::wstring programFolder = ProgramFolder();
            if (programFolder.empty()) {
                return std::wstring();
            }
            folder = programFolder + L'\\' + folder;
        }
        return ClientLibraryIn(folder).value_or(std::wstring());
    }
    if (const std::optional<std::wstring> folder = EnvironmentVariable(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER")) {
        return ClientLibraryIn(*folder).value_or(std::wstring());
    }
    return std::nullopt;
}

// A client library loaded with its entry point, or the status of the step that failed.
struct LoadedRuntime {
    wil::unique_hmodule library;
    CreateEnvironmentInternal entry = nullptr;
    HRESULT status = S_OK;
};

LoadedRuntime LoadRuntime(const std::wstring& clientLibrary)
{
    // By full path only, with the library's own folder searched for what it needs.
    LoadedRuntime runtime;
    runtime.library.reset(LoadLibraryExW(clientLibrary.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!runtime.library) {
        runtime.status = HRESULT_FROM_WIN32(GetLastError());
        return runtime;
    }
    runtime.entry = reinterpret_cast<CreateEnvironmentInternal>(
        reinterpret_cast<void*>(GetProcAddress(runtime.library.get(), kEntryPoint)));
    if (runtime.entry == nullptr) {
        runtime.status = HRESULT_FROM_WIN32(GetLastError());
        runtime.library.reset();
    }
    return runtime;
}

HRESULT CreateEnvironment(PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)
{
    LoadedRuntime runtime;
    int type = kInstalledRuntime;
    // A folder that is named and fails is a failure: no installed runtime stands in.
    if (const std::optional<std::wstring> fixed = FixedVersionLibrary(browserExecutableFolder)) {
        if (fixed->empty()) {
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        }
        runtime = LoadRuntime(*fixed);
        if (FAILED(runtime.status)) {
            return runtime.status;
        }
        type = kFixedVersionRuntime;
    } else {
        // A registration whose library does not load, or lacks the entry point, is
        // passed over like one without a library.
        for (const InstalledRuntime& installed : FindInstalledRuntimes()) {
            runtime = LoadRuntime(installed.clientLibrary);
            if (SUCCEEDED(runtime.status)) {
                break;
            }
        }
        if (!runtime.library) {
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        }
    }
    // The library stays loaded for the life of the process: the runtime's objects live in it.
    const CreateEnvironmentInternal entry = runtime.entry;
    static_cast<void>(runtime.library.release());
    const std::optional<std::wstring> dataFolder = EnvironmentVariable(L"WEBVIEW2_USER_DATA_FOLDER");
    return entry(true, type, dataFolder ? dataFolder->c_str() : userDataFolder, environmentOptions, handler);
}

} // namespace

std::vector<InstalledRuntime> FindInstalledRuntimes()
{
    std::vector<InstalledRuntime> runtimes;
    const std::optional<std::wstring> preference = EnvironmentVariable(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE");
    const bool reversed = preference && *preference == L"1";
    for (std::size_t i = 0; i < kChannels.size(); ++i) {
        const Channel& channel = kChannels[reversed ? kChannels.size() - 1 - i : i];
        // The per-user install comes before the per-machine one.
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            const std::optional<std::wstring> registered = RegisteredFolder(root, channel.key);
            if (!registered) {
                continue;
            }
            std::wstring folder = WithoutTrailingSeparators(*registered);
            const std::size_t separator = folder.find_last_of(L"\\/");
            std::wstring version = folder.substr(separator == std::wstring::npos ? 0 : separator + 1);
            const std::optional<unsigned long> build = BuildNumber(version);
            if (!build || *build < kMinimumBuild) {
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

STDAPI CreateCoreWebView2EnvironmentWithOptions(PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler)
{
    if (environmentCreatedHandler == nullptr) {
        return E_POINTER;
    }
    // A C entry point: exhausted memory while searching becomes a status.
    try {
        return CreateEnvironment(
            browserExecutableFolder, userDataFolder, environmentOptions, environmentCreatedHandler);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
