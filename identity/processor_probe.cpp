#include "identity/processor_probe.h"

#include <utility>

#include "identity/text.h"

namespace {

std::wstring CutToProcessorNameLength(std::wstring value)
{
    if (value.size() > kMaxProcessorNameLength) {
        value.resize(kMaxProcessorNameLength);
    }
    return value;
}

} // namespace

std::wstring GetProcessorName(const WmiPropertyQuery& query)
{
    const std::wstring processorClass = L"Win32_Processor";
    std::wstring name = query(processorClass, L"Name");
    if (!IsMissingValue(name)) {
        return CutToProcessorNameLength(std::move(name));
    }
    std::wstring caption = query(processorClass, L"Caption");
    if (!IsMissingValue(caption)) {
        return CutToProcessorNameLength(std::move(caption));
    }
    // The vendor text is the last resort and short by nature: it is taken whole.
    return query(processorClass, L"Manufacturer");
}
