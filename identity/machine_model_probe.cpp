#include "identity/machine_model_probe.h"

#include "identity/text.h"

namespace {

struct ModelSource {
    const wchar_t* className;
    const wchar_t* makeProperty;
    const wchar_t* modelProperty;
};

// Tried in this order; the first that yields any text wins.
constexpr ModelSource kModelSources[] = {
    {L"Win32_ComputerSystem", L"Manufacturer", L"Model"},
    {L"Win32_BaseBoard", L"Manufacturer", L"Product"},
    {L"Win32_BIOS", L"Manufacturer", L"SMBIOSBIOSVersion"},
};

} // namespace

std::wstring GetMachineModel(const WmiPropertyQuery& query)
{
    for (const ModelSource& source : kModelSources) {
        const std::wstring className = source.className;
        // Both values of a source are read before either is looked at.
        const std::wstring make = query(className, source.makeProperty);
        const std::wstring model = query(className, source.modelProperty);

        std::wstring joined;
        if (!IsMissingValue(make)) {
            joined = make;
        }
        if (!IsMissingValue(model)) {
            if (!joined.empty()) {
                joined += L' ';
            }
            joined += model;
        }
        if (!joined.empty()) {
            if (joined.size() > kMaxMachineModelLength) {
                joined.resize(kMaxMachineModelLength);
            }
            return joined;
        }
    }
    return std::wstring(kMissingValue);
}
