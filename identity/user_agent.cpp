#include "identity/user_agent.h"

#include "build_settings.h"
#include "identity/field_sanitizer.h"
#include "identity/text.h"

namespace {

std::wstring FieldOf(std::wstring_view value)
{
    std::wstring field = SanitizeUserAgentField(value);
    return field.empty() ? std::wstring(kMissingValue) : field;
}

} // namespace

std::wstring ComposeUserAgent(std::wstring_view osLabel, std::wstring_view processorLabel,
    std::wstring_view memoryLabel, std::wstring_view machineModel)
{
    std::wstring userAgent = L"Mozilla/5.0 (Windows ";
    userAgent += FieldOf(osLabel);
    userAgent += L"; ";
    userAgent += FieldOf(processorLabel);
    userAgent += L'/';
    userAgent += FieldOf(memoryLabel);
    userAgent += L"; ";
    userAgent += FieldOf(machineModel);
    userAgent += L';';
    userAgent += kProductToken;
    userAgent += L')';
    userAgent += kClientToken;
    userAgent += L'*';
    userAgent += kClientVersion;
    return userAgent;
}
