#include "browser/loading_page.h"

#include <windows.h>

#include "resources/resource_ids.h"

std::wstring LoadLoadingPageHtml()
{
    const HMODULE module = ::GetModuleHandleW(nullptr);
    const HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(IDR_LOADING_PAGE), RT_RCDATA);
    if (resource == nullptr) {
        return {};
    }
    const HGLOBAL data = ::LoadResource(module, resource);
    if (data == nullptr) {
        return {};
    }
    const DWORD size = ::SizeofResource(module, resource);
    if (size == 0) {
        return {};
    }
    const void* bytes = ::LockResource(data);
    if (bytes == nullptr) {
        return {};
    }
    // The data carries no terminator: exactly its size is taken.
    const std::string utf8(static_cast<const char*>(bytes), size);
    const int byteCount = static_cast<int>(utf8.size());

    // Flags 0: invalid sequences are replaced, not refused, so a damaged page still shows.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), byteCount, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring html(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), byteCount, html.data(), length);
    return html;
}
