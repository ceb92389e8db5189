// The entry point through which a runtime loader creates an environment: the one
// export of EmbeddedBrowserWebView.dll, as the installed runtime's client library has it.
#pragma once

#include <WebView2.h>

extern "C" HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(bool checkRunningInstance,
    int runtimeType, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);
