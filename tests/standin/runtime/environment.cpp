// The environment and the entry point that creates it. Completion handlers always
// run later, from the creating thread's message loop, never inside the call.
#include <memory>
#include <string>
#include <utility>

#include "WebView2.h"
#include "com_support.h"
#include "entry.h"
#include "controller.h"
#include "core_webview.h"
#include "runtime.h"
#include "view_window.h"

namespace webview_standin {

namespace {

class Environment final : public ComObject<ICoreWebView2Environment> {
public:
    explicit Environment(std::shared_ptr<Runtime> runtime) noexcept : m_runtime(std::move(runtime)) {}

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override
    {
        return ComBoundary([&] {
            m_runtime->Record(JournalLine("controller.create")
                                  .Integer("parent", static_cast<long long>(reinterpret_cast<UINT_PTR>(parentWindow))));
            if (handler == nullptr) {
                return E_INVALIDARG;
            }
            Task complete = [runtime = m_runtime, parentWindow,
                                handler = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(handler)] {
                ComPtr<Controller> controller;
                const HRESULT hr = CreateController(runtime, parentWindow, controller);
                runtime->Record(JournalLine("controller.completed").Status("hr", hr));
                handler->Invoke(hr, controller.Get());
            };
            if (const unsigned delay = m_runtime->config.controllerDelayMs; delay > 0) {
                return m_runtime->tasks->Inbox()->PostAfter(delay, std::move(complete)) ? S_OK : E_FAIL;
            }
            m_runtime->tasks->Post(std::move(complete));
            return S_OK;
        });
    }

private:
    static HRESULT CreateController(
        const std::shared_ptr<Runtime>& runtime, HWND parent, ComPtr<Controller>& controller)
    {
        if (runtime->config.faults.controller) {
            return E_FAIL;
        }
        if (!IsWindow(parent)) {
            return HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
        }
        std::shared_ptr<ViewWindow> window = ViewWindow::Create(parent);
        if (!window) {
            return E_FAIL;
        }
        ComPtr<CoreWebView> view;
        if (!runtime->config.faults.noView) {
            view = MakeComObject<CoreWebView>(runtime, window);
        }
        controller = MakeComObject<Controller>(runtime, std::move(window), std::move(view));
        return S_OK;
    }

    std::shared_ptr<Runtime> m_runtime;
};

} // namespace

} // namespace webview_standin

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace webview_standin {

namespace {

// The runtime works only on a single-threaded apartment, and says so through the
// completion handler rather than the call.
HRESULT ApartmentStatus() noexcept
{
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    if (FAILED(CoGetApartmentType(&type, &qualifier)) || qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA) {
        return CO_E_NOTINITIALIZED;
    }
    return type == APTTYPE_STA || type == APTTYPE_MAINSTA ? S_OK : RPC_E_CHANGED_MODE;
}

// Which installed copy of the library a loader chose.
std::wstring ModulePath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(reinterpret_cast<HMODULE>(&__ImageBase), path, MAX_PATH);
    return path;
}

} // namespace

} // namespace webview_standin

HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(bool checkRunningInstance, int runtimeType,
    PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler)
{
    using namespace webview_standin;
    return ComBoundary([&] {
        auto runtime = std::make_shared<Runtime>();
        runtime->config = ReadRuntimeConfig();
        if (!runtime->config.journalPath.empty()) {
            runtime->journal = Journal::Open(runtime->config.journalPath);
        }
        runtime->Record(JournalLine("environment.create")
                            .String("module", ModulePath())
                            .Boolean("checkRunningInstance", checkRunningInstance)
                            .Integer("runtimeType", runtimeType)
                            .StringOrNull("userDataFolder", userDataFolder)
                            .Boolean("options", environmentOptions != nullptr));
        if (environmentCreatedHandler == nullptr) {
            return E_INVALIDARG;
        }
        runtime->tasks = TaskQueue::Create();
        if (!runtime->tasks) {
            const DWORD error = GetLastError();
            return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
        }

        ComPtr<Environment> environment;
        HRESULT hr = ApartmentStatus();
        if (SUCCEEDED(hr) && runtime->config.faults.environment) {
            hr = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        }
        if (SUCCEEDED(hr)) {
            environment = MakeComObject<Environment>(runtime);
        }
        // The lambda takes the runtime over, so the queue is named before the call.
        TaskQueue& tasks = *runtime->tasks;
        tasks.Post([runtime = std::move(runtime), environment = std::move(environment), hr,
                       handler = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                           environmentCreatedHandler)] {
            runtime->Record(JournalLine("environment.completed").Status("hr", hr));
            handler->Invoke(hr, environment.Get());
        });
        return S_OK;
    });
}
