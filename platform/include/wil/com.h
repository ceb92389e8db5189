// Owning COM references in the manner of the Windows Implementation Library.
// Only the exception error policy exists: a failed query raises ResultException.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstddef>
#include <utility>

#include "wil/result.h"

namespace wil {

struct err_exception_policy {
    static void HResult(HRESULT hr) { ThrowIfFailed(hr); }
};

template <typename T, typename ErrorPolicy = err_exception_policy>
class com_ptr_t {
public:
    using pointer = T*;
    using element_type = T;

    com_ptr_t() noexcept = default;
    com_ptr_t(std::nullptr_t) noexcept {}
    explicit com_ptr_t(T* ptr) noexcept : m_ptr(ptr) { AddRefIfHeld(); }
    com_ptr_t(const com_ptr_t& other) noexcept : m_ptr(other.m_ptr) { AddRefIfHeld(); }
    com_ptr_t(com_ptr_t&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    ~com_ptr_t() noexcept { reset(); }

    com_ptr_t& operator=(const com_ptr_t& other) noexcept
    {
        com_ptr_t(other).swap(*this);
        return *this;
    }
    com_ptr_t& operator=(com_ptr_t&& other) noexcept
    {
        com_ptr_t(std::move(other)).swap(*this);
        return *this;
    }
    com_ptr_t& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }

    void swap(com_ptr_t& other) noexcept { std::swap(m_ptr, other.m_ptr); }

    // Releases the held reference, if any.
    void reset() noexcept
    {
        if (T* old = std::exchange(m_ptr, nullptr)) {
            old->Release();
        }
    }

    // Takes over a reference without adding one.
    void attach(T* ptr) noexcept
    {
        reset();
        m_ptr = ptr;
    }

    // Hands the reference to the caller, who then owns it.
    [[nodiscard]] T* detach() noexcept { return std::exchange(m_ptr, nullptr); }

    // Releases what is held and returns the address to be filled by an out-parameter.
    T** put() noexcept
    {
        reset();
        return &m_ptr;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }
    T** addressof() noexcept { return &m_ptr; }

    T* get() const noexcept { return m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    T& operator*() const noexcept { return *m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }

    // QueryInterface that raises on failure.
    template <typename U>
    com_ptr_t<U, ErrorPolicy> query() const
    {
        com_ptr_t<U, ErrorPolicy> result;
        ErrorPolicy::HResult(m_ptr->QueryInterface(__uuidof(U), result.put_void()));
        return result;
    }

    // QueryInterface that yields an empty reference on failure.
    template <typename U>
    com_ptr_t<U, ErrorPolicy> try_query() const noexcept
    {
        com_ptr_t<U, ErrorPolicy> result;
        if (m_ptr != nullptr && FAILED(m_ptr->QueryInterface(__uuidof(U), result.put_void()))) {
            result.reset();
        }
        return result;
    }

private:
    void AddRefIfHeld() noexcept
    {
        if (m_ptr != nullptr) {
            m_ptr->AddRef();
        }
    }

    T* m_ptr = nullptr;
};

template <typename T>
using com_ptr = com_ptr_t<T, err_exception_policy>;

} // namespace wil
