#include "identity/memory_probe.h"

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

namespace {

constexpr double kBytesToGibibytes = 1.0 / 1073741824.0;

// Half away from zero. Amounts beyond the 32-bit range (2^31 GiB, far beyond any
// machine) saturate instead of wrapping.
std::int32_t RoundToWholeGibibytes(double gibibytes)
{
    const long long rounded = std::llround(gibibytes);
    constexpr long long kLargest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(rounded > kLargest ? kLargest : rounded);
}

} // namespace

std::wstring MemoryLabel(std::uint64_t totalPhysicalBytes)
{
    const double gibibytes = static_cast<double>(totalPhysicalBytes) * kBytesToGibibytes;
    std::wostringstream label;
    label.imbue(std::locale::classic());
    if (gibibytes < 10.0) {
        // The stream rounds exact halves to even: 7.25 gives 7.2, 7.75 gives 7.8.
        label << std::fixed << std::setprecision(1) << gibibytes;
    } else {
        label << RoundToWholeGibibytes(gibibytes);
    }
    label << L"GB";
    return label.str();
}
