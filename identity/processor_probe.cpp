#include "identity/processor_probe.h"

#include <utility>

#include "identity/missing_value.h"

namespace {

constexpr const WmiProperty* LastProcessorText()
{
    const WmiProperty* last = nullptr;
    for (const WmiProperty& property : kProbedWmiProperties) {
        if (property.use == WmiUse::ProcessorText) {
            last = &property;
        }
    }
    return last;
}

// The vendor text: the last resort, short by nature, so it is taken whole.
constexpr const WmiProperty* kLastProcessorText = LastProcessorText();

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
    for (const WmiProperty& property : kProbedWmiProperties) {
        if (property.use != WmiUse::ProcessorText) {
            continue;
        }
        std::wstring text = query(property.className, property.propertyName);
        if (&property == kLastProcessorText) {
            return text;
        }
        if (!IsMissingValue(text)) {
            return CutToProcessorNameLength(std::move(text));
        }
    }
    return std::wstring(kMissingValue);
}
