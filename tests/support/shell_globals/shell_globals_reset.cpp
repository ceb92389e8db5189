/*
 * Releases the two webview objects, then empties the tokens, flag, texts and recreation list, so
 * that no state carries over.
 */
#include "shell_globals_reset.h"

#include "browser/shell_globals.h"

void ResetBrowserGlobals()
{
    g_webview.reset();
    g_webviewController.reset();
    g_titleChangedToken = {};
    g_webResourceRequestedToken = {};
    g_processFailedToken = {};
    g_bringUpAwaitsUserAgent = false;
    g_userAgent.clear();
    g_lastSource.clear();
    g_browserRecreations.clear();
}
