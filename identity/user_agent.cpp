#include "identity/user_agent.h"

#include "build_settings.h"
#include "identity/field_sanitizer.h"

std::wstring ComposeUserAgent(std::wstring_view osLabel, std::wstring_view processorLabel,
    std::wstring_view memoryLabel, std::wstring_view machineModel)
{
    std::wstring userAgent = L"Mozilla/5.0 (Windows ";
    userAgent += SanitizeUserAgentField(osLabel);
    userAgent += L"; ";
    userAgent += SanitizeUserAgentField(processorLabel);
    userAgent += L'/';
    userAgent += SanitizeUserAgentField(memoryLabel);
    userAgent += L"; ";
    userAgent += SanitizeUserAgentField(machineModel);
    userAgent += L';';
    userAgent += kProductToken;
    userAgent += L')';
    userAgent += kClientToken;
    userAgent += L'*';
    userAgent += kClientVersion;
    return userAgent;
}
