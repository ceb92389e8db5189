#include "unix_path.h"

#include "text/utf8.h"

std::wstring WindowsPathFromUnix(std::string_view unixPath)
{
    std::wstring path = L"Z:" + WideFromUtf8(unixPath);
    for (wchar_t& c : path) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return path;
}
