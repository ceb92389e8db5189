// The owner of a WinHTTP handle (session, connection, request or WebSocket).
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <wil/resource.h>

namespace webview_standin {

inline void CloseWinHttpHandle(HINTERNET handle)
{
    WinHttpCloseHandle(handle);
}

using unique_winhttp_hinternet = wil::unique_any<HINTERNET, CloseWinHttpHandle>;

} // namespace webview_standin
