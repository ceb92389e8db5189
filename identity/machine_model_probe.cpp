#include "identity/machine_model_probe.h"

#include <string_view>

#include "identity/missing_value.h"

namespace {

// Each make is followed by the model of its own class, and each model follows its make.
constexpr bool MakesPairWithModels()
{
    const WmiProperty* make = nullptr;
    for (const WmiProperty& property : kProbedWmiProperties) {
        if (make != nullptr
            && (property.use != WmiUse::Model
                || std::wstring_view(property.className) != std::wstring_view(make->className))) {
            return false;
        }
        if (make == nullptr && property.use == WmiUse::Model) {
            return false;
        }
        make = property.use == WmiUse::Make ? &property : nullptr;
    }
    return make == nullptr;
}
static_assert(MakesPairWithModels(), "every make in kProbedWmiProperties is followed by its class's model");

} // namespace

std::wstring GetMachineModel(const WmiPropertyQuery& query)
{
    // The classes are tried in the table's order; the first that yields any text wins.
    std::wstring make;
    for (const WmiProperty& property : kProbedWmiProperties) {
        if (property.use == WmiUse::Make) {
            // Both values of a class are read before either is looked at.
            make = query(property.className, property.propertyName);
            continue;
        }
        if (property.use != WmiUse::Model) {
            continue;
        }
        const std::wstring model = query(property.className, property.propertyName);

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
