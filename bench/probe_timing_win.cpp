// probe_timing [repetitions]: what composing the user agent costs on this machine.
// Prints wall-clock figures from QueryPerformanceCounter, the first call and the
// median, minimum and maximum of the repetitions that follow it: the user agent's
// composition on a single-threaded apartment, as the shell's UI thread makes it (no WMI
// there), then, on a thread outside any apartment as the probes' worker runs them, the
// worker's two probes together (their first run is the process's first WMI work, cold:
// COM and the WMI provider load inside it), each probe and each WMI query the probes make.

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "identity/machine_model_probe.h"
#include "identity/memory_probe.h"
#include "identity/os_version_probe.h"
#include "identity/processor_name_normalizer.h"
#include "identity/processor_probe.h"
#include "identity/user_agent_win.h"
#include "identity/wmi_query.h"

namespace {

double Frequency()
{
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart);
}

// Wall time of one call, in milliseconds.
double TimeOnce(const std::function<void()>& work)
{
    static const double frequency = Frequency();
    LARGE_INTEGER start{};
    LARGE_INTEGER end{};
    QueryPerformanceCounter(&start);
    work();
    QueryPerformanceCounter(&end);
    return static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 / frequency;
}

void Report(const char* name, const std::function<void()>& work, int repetitions)
{
    const double first = TimeOnce(work);
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(repetitions));
    for (int i = 0; i < repetitions; ++i) {
        times.push_back(TimeOnce(work));
    }
    std::sort(times.begin(), times.end());
    const std::size_t middle = times.size() / 2;
    const double median = times.size() % 2 != 0 ? times[middle] : (times[middle - 1] + times[middle]) / 2.0;
    std::printf("%-58s %10.3f %10.3f %10.3f %10.3f\n", name, first, median, times.front(), times.back());
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

} // namespace

int main(int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    std::printf("%d repetitions after the first call; milliseconds\n", repetitions);
    std::printf("%-58s %10s %10s %10s %10s\n", "", "first", "median", "min", "max");

    // The shell's UI thread: a single-threaded apartment that takes what the worker gave.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Report(
        "ComposeUserAgentSoFar", [] { ComposeUserAgentSoFar(); }, repetitions);

    std::thread([repetitions] {
        Report(
            "  the worker's probes (first: cold)",
            [] {
                NormalizeProcessorName(GetProcessorName());
                GetMachineModel();
            },
            repetitions);
        Report(
            "  GetOsVersionLabel", [] { GetOsVersionLabel(); }, repetitions);
        Report(
            "  GetProcessorName", [] { GetProcessorName(); }, repetitions);
        const std::wstring processorName = GetProcessorName();
        Report(
            "  NormalizeProcessorName", [&] { NormalizeProcessorName(processorName); }, repetitions);
        Report(
            "  GetMemoryLabel", [] { GetMemoryLabel(); }, repetitions);
        Report(
            "  GetMachineModel", [] { GetMachineModel(); }, repetitions);

        for (const WmiProperty& pair : kProbedWmiProperties) {
            const std::wstring className = pair.className;
            const std::wstring propertyName = pair.propertyName;
            const std::string name = "    QueryWmiProperty " + Narrow(className) + "." + Narrow(propertyName);
            Report(
                name.c_str(), [&] { QueryWmiProperty(className, propertyName); }, repetitions);
        }
    }).join();
    return 0;
}
