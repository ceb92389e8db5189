// Process entry of the shell: opens the main window where it last was, requests the
// browser environment and runs the message loop until the window is destroyed.
#include <windows.h>

#include <WebView2.h>
#include <wrl/event.h>

#include "app/main_window.h"
#include "app/window_placement.h"
#include "browser/bring_up.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    RegisterMainWindowClass(instance);
    g_hWnd = CreateMainWindow(instance, LoadWindowPlacement());
    if (g_hWnd == nullptr) {
        return 0;
    }
    ::ShowWindow(g_hWnd, showCommand);
    ::UpdateWindow(g_hWnd);

    // The loader's defaults for the runtime, its user-data folder and its options; the
    // loader keeps its own reference to the handler while it needs one.
    {
        const auto handler = Microsoft::WRL::Callback<
            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            [](HRESULT errorCode, ICoreWebView2Environment* environment) -> HRESULT {
                return OnEnvironmentCompleted(errorCode, environment);
            });
        if (handler) {
            ::CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, handler.Get());
        }
    }

    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}
