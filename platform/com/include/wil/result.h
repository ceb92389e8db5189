// Failure exception of the Windows Implementation Library, as the shell uses it:
// an exception that carries the HRESULT of the failed operation.
#pragma once

#include <windows.h>

#include <exception>

namespace wil {

class ResultException : public std::exception {
public:
    explicit ResultException(HRESULT hr) noexcept : m_hr(hr) {}

    HRESULT GetErrorCode() const noexcept { return m_hr; }
    const char* what() const noexcept override { return "wil::ResultException"; }

private:
    HRESULT m_hr;
};

[[noreturn]] inline void ThrowResultException(HRESULT hr)
{
    throw ResultException(hr);
}

} // namespace wil
