#include "browser/browser_recovery.h"

#include <algorithm>
#include <string_view>

#include "browser/bring_up.h"
#include "browser/shell_globals.h"
#include "build_settings.h"

namespace {

// The main window's message, as SetBrowserProcessExitedMessage was given it.
UINT g_browserProcessExitedMessage = 0;

// The view's error pages, the loading page (about:blank) and the like are no page to
// go back to.
bool IsWebPage(std::wstring_view address)
{
    return address.starts_with(L"https://") || address.starts_with(L"http://");
}

} // namespace

void SetBrowserProcessExitedMessage(UINT message)
{
    g_browserProcessExitedMessage = message;
}

bool BrowserRecreationAllowed(const std::vector<ULONGLONG>& recreations, ULONGLONG now)
{
    const auto recent = std::count_if(recreations.begin(), recreations.end(),
        [now](ULONGLONG started) { return now - started < kBrowserRecreationWindowMs; });
    return static_cast<std::size_t>(recent) < kMaxBrowserRecreations;
}

HRESULT OnProcessFailed(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) noexcept
{
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (sender == nullptr || args == nullptr || FAILED(args->get_ProcessFailedKind(&kind))) {
        return S_OK;
    }
    switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
        sender->Reload();
        break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
        // A view left behind by an earlier browser has nothing to recover.
        if (sender == g_webview.get()) {
            PostMessageW(g_hWnd, g_browserProcessExitedMessage, 0, 0);
        }
        break;
    default:
        break;
    }
    return S_OK;
}

void RecreateBrowser()
{
    if (!g_webviewController) {
        return;
    }
    // Every call on the dead objects fails; the handlers' tokens are cleared all the same.
    DetachBrowserHandlers();
    g_webviewController->Close();
    g_webview.reset();
    g_webviewController.reset();
    if (!IsWebPage(g_lastSource)) {
        g_lastSource = kStartUrl;
    }

    const ULONGLONG now = GetTickCount64();
    std::erase_if(
        g_browserRecreations, [now](ULONGLONG started) { return now - started >= kBrowserRecreationWindowMs; });
    if (!BrowserRecreationAllowed(g_browserRecreations, now)) {
        return;
    }
    g_browserRecreations.push_back(now);
    RequestBrowserEnvironment();
}
