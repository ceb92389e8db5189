#include "identity/user_agent.h"

#include <windows.h>

#include <memory>
#include <utility>

#include "identity/machine_model_probe.h"
#include "identity/memory_probe.h"
#include "identity/os_version_probe.h"
#include "identity/processor_name_normalizer.h"
#include "identity/processor_probe.h"
#include "wil/resource.h"

namespace {

struct ProbeValues {
    std::wstring osLabel;
    std::wstring processorLabel;
    std::wstring memoryLabel;
    std::wstring machineModel;
};

ProbeValues RunProbes()
{
    // One statement per probe: they run in this order, each finished before the next.
    ProbeValues values;
    values.osLabel = GetOsVersionLabel();
    const std::wstring processorName = GetProcessorName();
    values.processorLabel = NormalizeProcessorName(processorName);
    values.memoryLabel = GetMemoryLabel();
    values.machineModel = GetMachineModel();
    return values;
}

// One run of the probes on a thread of its own. The thread and its starter share the
// values: the starter reads them only once the thread has ended, and the thread may
// still be querying when the process exits and this side is destroyed.
struct ProbeWorker {
    wil::unique_handle thread;
    std::shared_ptr<ProbeValues> values;
};

// A new thread is in no apartment, so each WMI query can join the multithreaded one
// for its duration. An exception from the probes (memory exhausted) ends the process.
DWORD WINAPI ProbeThreadMain(void* parameter) noexcept
{
    const std::unique_ptr<std::shared_ptr<ProbeValues>> values(static_cast<std::shared_ptr<ProbeValues>*>(parameter));
    **values = RunProbes();
    return 0;
}

// Empty when no thread could be started.
ProbeWorker StartProbeWorker()
{
    ProbeWorker worker;
    worker.values = std::make_shared<ProbeValues>();
    auto threadShare = std::make_unique<std::shared_ptr<ProbeValues>>(worker.values);
    worker.thread.reset(CreateThread(nullptr, 0, ProbeThreadMain, threadShare.get(), 0, nullptr));
    if (worker.thread) {
        threadShare.release(); // the thread's own from now on
    } else {
        worker.values.reset();
    }
    return worker;
}

ProbeValues FinishProbeWorker(ProbeWorker worker)
{
    WaitForSingleObject(worker.thread.get(), INFINITE);
    return std::move(*worker.values);
}

// Started by StartUserAgentProbes and taken by ProbeUserAgent, both on the UI thread.
ProbeWorker g_probeWorker;

} // namespace

void StartUserAgentProbes()
{
    g_probeWorker = StartProbeWorker();
}

std::wstring ProbeUserAgent()
{
    // Taken, so that a later call probes anew.
    ProbeWorker worker = std::exchange(g_probeWorker, ProbeWorker{});
    if (!worker.thread) {
        worker = StartProbeWorker();
    }
    // The last resort runs here; on a single-threaded apartment its WMI fields are "-".
    const ProbeValues values = worker.thread ? FinishProbeWorker(std::move(worker)) : RunProbes();
    return ComposeUserAgent(values.osLabel, values.processorLabel, values.memoryLabel, values.machineModel);
}
