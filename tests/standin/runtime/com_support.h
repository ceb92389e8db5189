// What the runtime's COM objects share: their IUnknown, creation, handing out
// references and strings, and the boundary that keeps exceptions inside.
#pragma once

#include <windows.h>
#include <unknwn.h>
#include <wrl/client.h>

#include <com_object.h>

#include "webview2_unimplemented.h"

#include <new>
#include <string_view>
#include <utility>

namespace webview_standin {

using Microsoft::WRL::ComPtr;

// The runtime's objects: IUnknown for one interface and the base interfaces it also
// answers; the runtime's methods that the stand-in does not offer answer E_NOTIMPL.
template <typename Interface, typename... AlsoAnswers>
using ComObject = ::ComObject<Unimplemented<Interface>, Interface, AlsoAnswers...>;

// The runtime's objects belong to the thread that made them, the environment's: a call
// of any of their methods from another thread is refused, as the runtime refuses it.
// IUnknown's methods are free-threaded.
class ThreadBound {
protected:
    ThreadBound() noexcept : m_thread(GetCurrentThreadId()) {}

    HRESULT WrongThread() const noexcept { return GetCurrentThreadId() == m_thread ? S_OK : RPC_E_WRONG_THREAD; }

private:
    DWORD m_thread;
};

// Creates an object holding its initial reference; running out of memory raises
// std::bad_alloc, which ComBoundary turns into E_OUTOFMEMORY.
template <typename T, typename... Args>
ComPtr<T> MakeComObject(Args&&... args)
{
    return AdoptComPtr(new T(std::forward<Args>(args)...));
}

// Hands the caller a reference of its own (or null) through an out-parameter.
template <typename Interface>
HRESULT HandOut(Interface* object, Interface** out) noexcept
{
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = object;
    if (object != nullptr) {
        object->AddRef();
    }
    return S_OK;
}

// Hands a string to the caller in COM task memory, which the caller frees.
HRESULT CopyToTaskMemory(std::wstring_view text, LPWSTR* out) noexcept;

// Runs a method body, turning an exhausted-memory exception into its status, so no
// exception crosses the interface.
template <typename Body>
HRESULT ComBoundary(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace webview_standin
