// Owners in the manner of the Windows Implementation Library: one template for every
// handle kind that a single function closes (strings, kernel handles, registry keys,
// windows, loaded libraries), and VARIANT from VariantInit to VariantClear.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <utility>

#include "wil/result.h"

namespace wil {

// Null means that nothing is held.
template <typename Pointer, auto Close>
class unique_any {
public:
    unique_any() noexcept = default;
    explicit unique_any(Pointer ptr) noexcept : m_ptr(ptr) {}
    unique_any(const unique_any&) = delete;
    unique_any& operator=(const unique_any&) = delete;
    unique_any(unique_any&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    unique_any& operator=(unique_any&& other) noexcept
    {
        if (this != &other) {
            reset(std::exchange(other.m_ptr, nullptr));
        }
        return *this;
    }
    ~unique_any() noexcept { reset(); }

    void reset(Pointer ptr = nullptr) noexcept
    {
        if (Pointer old = std::exchange(m_ptr, ptr)) {
            Close(old);
        }
    }
    [[nodiscard]] Pointer release() noexcept { return std::exchange(m_ptr, nullptr); }
    Pointer get() const noexcept { return m_ptr; }
    Pointer* put() noexcept
    {
        reset();
        return &m_ptr;
    }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }

private:
    Pointer m_ptr = nullptr;
};

namespace details {
inline void FreeBstr(BSTR value)
{
    ::SysFreeString(value);
}
inline void FreeCoTaskMemString(PWSTR value)
{
    ::CoTaskMemFree(value);
}
inline void CloseHandle(HANDLE handle)
{
    ::CloseHandle(handle);
}
inline void CloseKey(HKEY key)
{
    ::RegCloseKey(key);
}
inline void DestroyWindow(HWND window)
{
    ::DestroyWindow(window);
}
inline void FreeLibrary(HMODULE library)
{
    ::FreeLibrary(library);
}
} // namespace details

using unique_bstr = unique_any<BSTR, details::FreeBstr>;
using unique_cotaskmem_string = unique_any<PWSTR, details::FreeCoTaskMemString>;
using unique_handle = unique_any<HANDLE, details::CloseHandle>;

// A file handle: CreateFileW's INVALID_HANDLE_VALUE is held as nothing.
class unique_hfile : public unique_handle {
public:
    unique_hfile() noexcept = default;
    explicit unique_hfile(HANDLE handle) noexcept : unique_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
};
using unique_hkey = unique_any<HKEY, details::CloseKey>;
using unique_hwnd = unique_any<HWND, details::DestroyWindow>;
using unique_hmodule = unique_any<HMODULE, details::FreeLibrary>;

// A VARIANT that is initialised on construction and cleared on destruction and before
// each call that fills it.
class unique_variant : public VARIANT {
public:
    unique_variant() noexcept { ::VariantInit(this); }
    unique_variant(const unique_variant&) = delete;
    unique_variant& operator=(const unique_variant&) = delete;
    ~unique_variant() noexcept { ::VariantClear(this); }

    // Clears the value and hands out its address for a call to fill.
    VARIANT* reset_and_addressof() noexcept
    {
        ::VariantClear(this);
        return this;
    }
};

// Allocates a BSTR copy of the text; running out of memory raises E_OUTOFMEMORY.
inline unique_bstr make_bstr(PCWSTR text)
{
    unique_bstr result(::SysAllocString(text));
    if (!result) {
        ThrowResultException(E_OUTOFMEMORY);
    }
    return result;
}

} // namespace wil
