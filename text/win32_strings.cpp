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

std::wstring ModulePath(HMODULE module)
{
    return TextFromGrowingBuffer([module](wchar_t* buffer, std::size_t capacity) {
        return GetModuleFileNameW(module, buffer, static_cast<DWORD>(capacity));
    });
}
