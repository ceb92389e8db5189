#include "identity/processor_probe.h"

std::wstring GetProcessorName()
{
    return GetProcessorName(QueryWmiProperty);
}
