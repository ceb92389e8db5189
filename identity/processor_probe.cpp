#include "identity/processor_probe.h"

#include <utility>

#include "identity/text.h"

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
        // The vendor text is the last resort and short by nature: it is taken whole.
        if (&property == LastProcessorText()) {
            return text;
        }
        if (!IsMissingValue(text)) {
            return CutToProcessorNameLength(std::move(text));
        }
    }
    return std::wstring(kMissingValue);
}
