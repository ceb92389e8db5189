// The loader of the browser runtime: takes the runtime the rules choose
// (webview2_runtimes.h), loads its client library by full path and hands the
// environment request to it.
#include <WebView2.h>
#include <webview2_runtimes.h>

#include <new>
#include <optional>
#include <string>

#include "wil/resource.h"

namespace {

constexpr char kEntryPoint[] = "CreateWebViewEnvironmentWithOptionsInternal";

enum RuntimeType : int { kInstalledRuntime = 0, kFixedVersionRuntime = 1 };

using CreateEnvironmentInternal
    = HRESULT(STDMETHODCALLTYPE*)(bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder,
        IUnknown* environmentOptions, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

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
    const RuntimeProgram program = ThisProgram();
    LoadedRuntime runtime;
    int type = kInstalledRuntime;
    // A folder that is named and fails is a failure: no installed runtime stands in.
    if (const std::optional<FixedVersionRuntime> fixed = FindFixedVersionRuntime(program, browserExecutableFolder)) {
        if (fixed->clientLibrary.empty()) {
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        }
        runtime = LoadRuntime(fixed->clientLibrary);
        if (FAILED(runtime.status)) {
            return runtime.status;
        }
        type = kFixedVersionRuntime;
    } else {
        // A registration whose library does not load, or lacks the entry point, is
        // passed over like one without a library (the vendor's loader fails there).
        for (const InstalledRuntime& installed : FindInstalledRuntimes(program)) {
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
    const std::optional<std::wstring> dataFolder = FindUserDataFolder(program, userDataFolder);
    return entry(true, type, dataFolder ? dataFolder->c_str() : nullptr, environmentOptions, handler);
}

} // namespace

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
