// Owning COM references in the manner of the Windows Implementation Library.
// Only the exception error policy exists: a failure raises ResultException.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <utility>

#include "wil/result.h"

namespace wil {

struct err_exception_policy {
    static void HResult(HRESULT hr)
    {
        if (FAILED(hr)) {
            ThrowResultException(hr);
        }
    }
};

// Holds one reference; moves hand it on, copies are not made. The error policy is part
// of the type, as in WIL, so that the browser's signatures say which policy their
// references follow; no member here makes a call whose failure it would report.
template <typename T, typename ErrorPolicy = err_exception_policy>
class com_ptr_t {
public:
    com_ptr_t() noexcept = default;
    // Adds a reference of its own to the object.
    explicit com_ptr_t(T* ptr) noexcept : m_ptr(ptr)
    {
        if (m_ptr != nullptr) {
            m_ptr->AddRef();
        }
    }
    com_ptr_t(const com_ptr_t&) = delete;
    com_ptr_t& operator=(const com_ptr_t&) = delete;
    com_ptr_t(com_ptr_t&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    com_ptr_t& operator=(com_ptr_t&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_ptr = std::exchange(other.m_ptr, nullptr);
        }
        return *this;
    }
    ~com_ptr_t() noexcept { reset(); }

    // Releases the held reference, if any.
    void reset() noexcept
    {
        if (T* old = std::exchange(m_ptr, nullptr)) {
            old->Release();
        }
    }

    // Releases what is held and returns the address to be filled by an out-parameter.
    T** put() noexcept
    {
        reset();
        return &m_ptr;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

    T* get() const noexcept { return m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }

private:
    T* m_ptr = nullptr;
};

template <typename T>
using com_ptr = com_ptr_t<T, err_exception_policy>;

} // namespace wil
