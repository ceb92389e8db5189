// One fuzz input through the sanitizer or the normaliser, checked against what every
// output promises. Shared by the fuzz targets and the regression cases of the unit tests.
#pragma once

#include <string>
#include <string_view>

#include "output_invariants.h"
#include "processor_name_regex_reference.h"
#include "utf8_text.h"
#include "identity/field_sanitizer.h"
#include "identity/processor_name_normalizer.h"

namespace fuzz_checks {

// Longer inputs would exhaust the stack of the reference engine, which recurses per unit.
inline constexpr std::size_t kMaxReferenceLength = 256;

// Null when the promises hold, otherwise what was broken.
inline const char* FieldSanitizerFault(std::string_view bytes)
{
    const std::wstring input = testing_text::DecodeUtf8(bytes);
    return output_invariants::SanitizedFieldFault(input, SanitizeUserAgentField(input));
}

inline const char* ProcessorNameFault(std::string_view bytes)
{
    static const reference::ClassicNormalizer referenceNormalizer;
    const std::wstring input = testing_text::DecodeUtf8(bytes);
    const std::wstring label = NormalizeProcessorName(input);
    if (const char* fault = output_invariants::ProcessorLabelFault(input, label)) {
        return fault;
    }
    if (input.size() <= kMaxReferenceLength && label != referenceNormalizer(input)) {
        return "label differs from the regular-expression rules";
    }
    return nullptr;
}

} // namespace fuzz_checks
