#include "identity/user_agent.h"

#include "identity/machine_model_probe.h"
#include "identity/memory_probe.h"
#include "identity/os_version_probe.h"
#include "identity/processor_name_normalizer.h"
#include "identity/processor_probe.h"

void BuildUserAgent()
{
    // One statement per probe: they run in this order, each finished before the next.
    const std::wstring osLabel = GetOsVersionLabel();
    const std::wstring processorName = GetProcessorName();
    const std::wstring processorLabel = NormalizeProcessorName(processorName);
    const std::wstring memoryLabel = GetMemoryLabel();
    const std::wstring machineModel = GetMachineModel();
    g_userAgent = ComposeUserAgent(osLabel, processorLabel, memoryLabel, machineModel);
}
