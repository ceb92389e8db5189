#include "text/win32_strings.h"

std::optional<std::wstring> EnvironmentVariable(const wchar_t* name)
{
    std::wstring value = TextFromGrowingBuffer([name](wchar_t* buffer, std::size_t capacity) {
        return GetEnvironmentVariableW(name, buffer, static_cast<DWORD>(capacity));
    });
    if (value.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::wstring> DefinedEnvironmentVariable(const wchar_t* name)
{
    // The call returns 0 for an empty value too; only a missing one sets this error.
    bool defined = true;
    std::wstring value = TextFromGrowingBuffer([name, &defined](wchar_t* buffer, std::size_t capacity) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(name, buffer, static_cast<DWORD>(capacity));
        defined = length != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
        return length;
    });
    if (!defined) {
        return std::nullopt;
    }
    return value;
}

std::wstring ModulePath(HMODULE module)
{
    return TextFromGrowingBuffer([module](wchar_t* buffer, std::size_t capacity) {
        return GetModuleFileNameW(module, buffer, static_cast<DWORD>(capacity));
    });
}
