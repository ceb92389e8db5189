// An environment variable of this process set for a scope (the programs it starts
// inherit it), with the value it had put back at the end.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "text/win32_strings.h"

class ScopedVariable {
public:
    // A null value removes the variable for the scope.
    ScopedVariable(const wchar_t* name, const wchar_t* value) : m_name(name), m_old(EnvironmentVariable(name))
    {
        SetEnvironmentVariableW(name, value);
    }
    ScopedVariable(const wchar_t* name, const std::wstring& value) : ScopedVariable(name, value.c_str()) {}
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    // An old value that was empty comes back unset: the system reads both alike.
    ~ScopedVariable() { SetEnvironmentVariableW(m_name, m_old ? m_old->c_str() : nullptr); }

private:
    const wchar_t* m_name;
    std::optional<std::wstring> m_old;
};
