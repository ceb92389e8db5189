// The one definition of every browser interface identifier: the system headers come
// first so that only the browser's own identifiers are instantiated here.
#include <windows.h>
#include <objbase.h>
#include <unknwn.h>
#include <eventtoken.h>

#include <initguid.h>

#include "WebView2.h"
