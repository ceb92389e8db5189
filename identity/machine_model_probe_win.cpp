#include "identity/machine_model_probe.h"

std::wstring GetMachineModel()
{
    return GetMachineModel(QueryWmiProperty);
}
