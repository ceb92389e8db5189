/*
 * Copies a string view into terminated COM task memory, reporting failures by status alone.
 */
#include "com_support.h"

#include <objbase.h>

#include <cwchar>

namespace webview_standin {

HRESULT CopyToTaskMemory(std::wstring_view text, LPWSTR* out) noexcept
{
    if (out == nullptr) {
        return E_POINTER;
    }
    // One more character for the terminator: "abc" takes four. On failure the caller's pointer
    // becomes null.
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    *out = copy;
    if (copy == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::wmemcpy(copy, text.data(), text.size());
    copy[text.size()] = L'\0';
    return S_OK;
}

} // namespace webview_standin
