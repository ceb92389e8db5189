// Reads a user agent back into its four fields by the layout
// "Mozilla/5.0 (Windows <os>; <processor>/<memory>; <model>;Lumora)<token>*<client version>".
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "build_settings.h"
#include "identity/user_agent.h"

namespace testing_user_agent {

constexpr std::wstring_view kPrefix = L"Mozilla/5.0 (Windows ";

inline std::wstring Suffix()
{
    return std::wstring(L";") + std::wstring(kProductToken) + L")" + kClientToken + L"*" + std::wstring(kClientVersion);
}

struct UserAgentFields {
    std::wstring os, processor, memory, model;
};

// Nothing when the layout does not hold, which is also the case when a field contains
// one of the separator characters.
inline std::optional<UserAgentFields> SplitUserAgent(const std::wstring& userAgent)
{
    const std::wstring suffix = Suffix();
    if (userAgent.size() < kPrefix.size() + suffix.size() || !userAgent.starts_with(kPrefix)
        || !userAgent.ends_with(suffix)) {
        return std::nullopt;
    }
    const std::wstring middle = userAgent.substr(kPrefix.size(), userAgent.size() - kPrefix.size() - suffix.size());
    if (std::count(middle.begin(), middle.end(), L';') != 2 || std::count(middle.begin(), middle.end(), L'/') != 1
        || middle.find_first_of(L"()*") != std::wstring::npos) {
        return std::nullopt;
    }
    const std::size_t firstSeparator = middle.find(L"; ");
    const std::size_t slash = middle.find(L'/');
    const std::size_t secondSeparator
        = firstSeparator == std::wstring::npos ? std::wstring::npos : middle.find(L"; ", firstSeparator + 1);
    if (secondSeparator == std::wstring::npos || !(firstSeparator < slash && slash < secondSeparator)) {
        return std::nullopt;
    }
    return UserAgentFields{middle.substr(0, firstSeparator),
        middle.substr(firstSeparator + 2, slash - firstSeparator - 2),
        middle.substr(slash + 1, secondSeparator - slash - 1), middle.substr(secondSeparator + 2)};
}

} // namespace testing_user_agent
