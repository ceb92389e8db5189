// Owners for the platform strings the shell handles: OLE Automation strings (BSTR)
// and strings allocated with COM task memory.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <utility>

#include "wil/result.h"

namespace wil {

template <typename Pointer, void (*Free)(Pointer)>
class unique_string {
public:
    unique_string() noexcept = default;
    explicit unique_string(Pointer ptr) noexcept : m_ptr(ptr) {}
    unique_string(const unique_string&) = delete;
    unique_string& operator=(const unique_string&) = delete;
    unique_string(unique_string&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    unique_string& operator=(unique_string&& other) noexcept
    {
        if (this != &other) {
            reset(std::exchange(other.m_ptr, nullptr));
        }
        return *this;
    }
    ~unique_string() noexcept { reset(); }

    void reset(Pointer ptr = nullptr) noexcept
    {
        if (Pointer old = std::exchange(m_ptr, ptr)) {
            Free(old);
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
inline void FreeBstr(BSTR value) { ::SysFreeString(value); }
inline void FreeCoTaskMemString(PWSTR value) { ::CoTaskMemFree(value); }
} // namespace details

using unique_bstr = unique_string<BSTR, details::FreeBstr>;
using unique_cotaskmem_string = unique_string<PWSTR, details::FreeCoTaskMemString>;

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
