#include "browser/loading_page.h"

#include <windows.h>

#include "text/utf8.h"
#include "resources/resource_ids.h"

std::wstring LoadLoadingPageHtml()
{
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(IDR_LOADING_PAGE), RT_RCDATA);
    if (resource == nullptr) {
        return {};
    }
    const HGLOBAL data = LoadResource(module, resource);
    if (data == nullptr) {
        return {};
    }
    const DWORD size = SizeofResource(module, resource);
    if (size == 0) {
        return {};
    }
    const void* bytes = LockResource(data);
    if (bytes == nullptr) {
        return {};
    }
    // The data carries no terminator: exactly its size is taken. Invalid sequences are
    // replaced, not refused, so a damaged page still shows.
    return WideFromUtf8(std::string_view(static_cast<const char*>(bytes), size));
}
