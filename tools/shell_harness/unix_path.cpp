/*
 * Converts a UTF-8 path to wide, backslashed form, adding Z: when no drive is present.
 */
#include "unix_path.h"

#include "text/utf8.h"

std::wstring WindowsPathFromUnix(std::string_view unixPath)
{
    const bool hasDrive = unixPath.size() >= 2 && unixPath[1] == ':';
    std::wstring path = (hasDrive ? L"" : L"Z:") + WideFromUtf8(unixPath);
    for (wchar_t& c : path) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return path;
}
