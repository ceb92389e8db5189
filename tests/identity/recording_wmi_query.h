// A stand-in for the WMI query: answers from a table of class/property values, "-" for
// anything not in it (as the real query does for a missing property), and records
// every query in the order it was made.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "identity/missing_value.h"
#include "identity/wmi_query.h"

namespace testing_wmi {

struct RecordingWmiQuery {
    // Keyed and recorded as "Class.Property".
    std::map<std::wstring, std::wstring> values;
    std::vector<std::wstring> calls;

    WmiPropertyQuery AsQuery()
    {
        return [this](const std::wstring& className, const std::wstring& propertyName) {
            const std::wstring key = className + L"." + propertyName;
            calls.push_back(key);
            const auto found = values.find(key);
            return found == values.end() ? std::wstring(kMissingValue) : found->second;
        };
    }
};

} // namespace testing_wmi
