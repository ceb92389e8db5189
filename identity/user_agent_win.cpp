#include "identity/user_agent_win.h"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "identity/machine_model_probe.h"
#include "identity/memory_probe.h"
#include "identity/os_version_probe.h"
#include "identity/processor_name_normalizer.h"
#include "identity/processor_probe.h"
#include "identity/missing_value.h"
#include "identity/user_agent.h"
#include "wil/resource.h"

namespace {

// What the worker has delivered so far, shared with the thread that started it. Each side
// holds its own reference: the worker may still be in a WMI query that never returns
// when the process exits, and the process then ends without waiting for it.
struct ProbeShare {
    HWND window = nullptr;
    UINT message = 0;
    std::mutex lock;
    std::optional<std::wstring> processorLabel;
    std::optional<std::wstring> machineModel;
};

// An exception from the probes (memory exhausted) ends the process.
DWORD WINAPI ProbeThreadMain(void* parameter) noexcept
{
    const std::unique_ptr<std::shared_ptr<ProbeShare>> reference(static_cast<std::shared_ptr<ProbeShare>*>(parameter));
    ProbeShare& share = **reference;
    std::wstring processorLabel = NormalizeProcessorName(GetProcessorName());
    {
        const std::lock_guard guard(share.lock);
        share.processorLabel = std::move(processorLabel);
    }
    std::wstring machineModel = GetMachineModel();
    {
        const std::lock_guard guard(share.lock);
        share.machineModel = std::move(machineModel);
    }
    PostMessageW(share.window, share.message, 0, 0);
    return 0;
}

// Set by StartUserAgentProbes when its worker started; read on the same thread.
std::shared_ptr<ProbeShare> g_probeShare;

} // namespace

void StartUserAgentProbes(HWND window, UINT message)
{
    auto share = std::make_shared<ProbeShare>();
    share->window = window;
    share->message = message;
    auto threadReference = std::make_unique<std::shared_ptr<ProbeShare>>(share);
    const wil::unique_handle thread(CreateThread(nullptr, 0, ProbeThreadMain, threadReference.get(), 0, nullptr));
    if (thread) {
        threadReference.release(); // the thread's own from now on
        g_probeShare = std::move(share);
    } else {
        g_probeShare.reset();
    }
}

bool UserAgentProbesFinished()
{
    if (!g_probeShare) {
        return true;
    }
    const std::lock_guard guard(g_probeShare->lock);
    return g_probeShare->machineModel.has_value();
}

std::wstring ComposeUserAgentSoFar()
{
    const std::wstring osLabel = GetOsVersionLabel();
    const std::wstring memoryLabel = GetMemoryLabel();
    std::wstring processorLabel(kMissingValue);
    std::wstring machineModel(kMissingValue);
    if (g_probeShare) {
        const std::lock_guard guard(g_probeShare->lock);
        processorLabel = g_probeShare->processorLabel.value_or(processorLabel);
        machineModel = g_probeShare->machineModel.value_or(machineModel);
    }
    return ComposeUserAgent(osLabel, processorLabel, memoryLabel, machineModel);
}
