#pragma once

#include <string>
#include <string_view>

inline constexpr std::wstring_view kProductToken{L"Lumora"};
inline constexpr std::wstring_view kClientVersion{L"2026.5.11"};

// Lays out the user agent from the four probe values (the processor value already
// normalised); each value is sanitised into its field first.
std::wstring ComposeUserAgent(std::wstring_view osLabel, std::wstring_view processorLabel,
    std::wstring_view memoryLabel, std::wstring_view machineModel);

#ifdef _WIN32
// Starts the probes, in order, on a worker thread of their own: that thread is in no
// COM apartment, so each WMI query joins the multithreaded one for its duration even
// when the caller's thread is a single-threaded apartment. The shell calls it once its
// window is painted and the browser environment requested, so that the first, slow WMI
// query overlaps the runtime's start-up and holds up neither the window nor the loader.
void StartUserAgentProbes();

// The user agent composed from the probe values: it waits for the worker's values, or,
// without a worker, runs the probes on a thread it starts now, or, failing that, on the
// calling thread. Call it on the thread that started the worker.
std::wstring ProbeUserAgent();
#endif
