#include "utf8_conversion.h"

#include <windows.h>

namespace {

std::optional<std::wstring> Decode(std::string_view text, DWORD flags)
{
    if (text.empty()) {
        return std::wstring();
    }
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, flags, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring result(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, flags, text.data(), size, result.data(), length);
    return result;
}

} // namespace

std::wstring WideFromUtf8(std::string_view text)
{
    return Decode(text, 0).value_or(std::wstring());
}

std::optional<std::wstring> WideFromValidUtf8(std::string_view text)
{
    return Decode(text, MB_ERR_INVALID_CHARS);
}

std::string Utf8FromWide(std::wstring_view text)
{
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), length, nullptr, nullptr);
    }
    return result;
}
