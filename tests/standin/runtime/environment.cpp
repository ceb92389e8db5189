// The environment and the entry point that creates it. Completion handlers always
// run later, from the creating thread's message loop, never inside the call.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "WebView2.h"
#include "browser.h"
#include "com_support.h"
#include "controller.h"
#include "engine_process.h"
#include "entry.h"
#include "core_webview.h"
#include "runtime.h"
#include "text/win32_strings.h"
#include "view_window.h"

namespace webview_standin {

namespace {

class Environment final : public ComObject<ICoreWebView2Environment>, private ThreadBound {
public:
    explicit Environment(std::shared_ptr<Runtime> runtime) noexcept : m_runtime(std::move(runtime)) {}

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override
    {
        if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
            return wrong;
        }
        // The environment's browser has ended: a new environment starts a new one.
        if (m_runtime->browser->Exited()) {
            return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        }
        return ComBoundary([&] {
            m_runtime->Record(JournalLine("controller.create")
                                  .Integer("parent", static_cast<long long>(reinterpret_cast<UINT_PTR>(parentWindow))));
            if (handler == nullptr) {
                return E_INVALIDARG;
            }
            auto request = std::make_shared<ControllerRequest>(
                ControllerRequest{m_runtime, ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(handler),
                    std::chrono::steady_clock::now()});
            m_runtime->tasks->Post([request, parentWindow] { CreateController(request, parentWindow); });
            return S_OK;
        });
    }

private:
    struct ControllerRequest {
        std::shared_ptr<Runtime> runtime;
        ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler;
        std::chrono::steady_clock::time_point requestedAt;
    };

    static void CreateController(const std::shared_ptr<ControllerRequest>& request, HWND parent)
    {
        const std::shared_ptr<Runtime>& runtime = request->runtime;
        if (runtime->config.faults.controller) {
            Complete(request, E_FAIL, nullptr);
            return;
        }
        if (!IsWindow(parent)) {
            Complete(request, HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE), nullptr);
            return;
        }
        std::shared_ptr<ViewWindow> window = ViewWindow::Create(parent);
        if (!window) {
            Complete(request, E_FAIL, nullptr);
            return;
        }
        if (runtime->config.faults.noView) {
            Complete(request, S_OK, MakeComObject<Controller>(runtime, std::move(window), nullptr));
            return;
        }
        runtime->browser->OpenPage([request, window](const PageTarget* page) {
            if (page == nullptr) {
                window->Destroy();
                Complete(request, E_FAIL, nullptr);
                return;
            }
            auto view = MakeComObject<CoreWebView>(request->runtime, window, *page);
            view->Initialize([request, window, view](HRESULT hr) {
                if (FAILED(hr)) {
                    view->ClosePage();
                    window->Destroy();
                    Complete(request, hr, nullptr);
                    return;
                }
                Complete(request, S_OK, MakeComObject<Controller>(request->runtime, window, view));
            });
        });
    }

    // From the loop, no sooner than the delay the runtime is told to take.
    static void Complete(const std::shared_ptr<ControllerRequest>& request, HRESULT hr, ComPtr<Controller> controller)
    {
        const auto invoke = [request, hr, controller = std::move(controller)] {
            request->runtime->Record(JournalLine("controller.completed").Status("hr", hr));
            request->handler->Invoke(hr, controller.Get());
        };
        const auto remaining = request->requestedAt
            + std::chrono::milliseconds(request->runtime->config.controllerDelayMs) - std::chrono::steady_clock::now();
        // Rounded up: the timer never fires before its time.
        const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(remaining).count() + 1;
        if (remaining.count() <= 0
            || !request->runtime->tasks->Inbox()->PostAfter(static_cast<unsigned>(milliseconds), invoke)) {
            invoke();
        }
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

struct EnvironmentCreation {
    std::shared_ptr<Runtime> runtime;
    ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> handler;

    void Complete(HRESULT hr, std::shared_ptr<Browser> browser)
    {
        ComPtr<Environment> environment;
        if (SUCCEEDED(hr)) {
            runtime->browser = std::move(browser);
            environment = MakeComObject<Environment>(runtime);
        }
        runtime->Record(JournalLine("environment.completed").Status("hr", hr));
        handler->Invoke(hr, environment.Get());
    }
};

// Which installed copy of the library a loader chose.
std::wstring LibraryPath()
{
    return ModulePath(reinterpret_cast<HMODULE>(&__ImageBase));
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
                            .String("module", LibraryPath())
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

        HRESULT hr = ApartmentStatus();
        if (SUCCEEDED(hr) && runtime->config.faults.environment) {
            hr = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        }
        std::wstring folder;
        if (SUCCEEDED(hr)) {
            folder = ResolveUserDataFolder(userDataFolder, runtime->config);
            hr = CreateUserDataFolder(folder);
        }
        auto creation = std::make_shared<EnvironmentCreation>(EnvironmentCreation{
            runtime, ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(environmentCreatedHandler)});
        if (FAILED(hr)) {
            runtime->tasks->Post([creation, hr] { creation->Complete(hr, nullptr); });
            return S_OK;
        }
        // The engine starts on a worker; the worker hands everything it holds to the loop.
        const RuntimeConfig config = runtime->config;
        std::shared_ptr<TaskInbox> inbox = runtime->tasks->Inbox();
        std::thread([creation = std::move(creation), config, folder, inbox, journal = runtime->journal]() mutable {
            std::unique_ptr<Browser> browser;
            const HRESULT opened = Browser::Open(config, folder, inbox, std::move(journal), browser);
            inbox->Post(
                [creation = std::move(creation), opened, browser = std::shared_ptr<Browser>(std::move(browser))] {
                    creation->Complete(opened, std::move(browser));
                });
        }).detach();
        return S_OK;
    });
}
