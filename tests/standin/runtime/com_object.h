// Reference counting and interface lookup shared by the runtime's COM objects.
#pragma once

#include <windows.h>
#include <unknwn.h>
#include <wrl/client.h>

#include "webview2_unimplemented.h"

#include <new>
#include <string_view>
#include <utility>

namespace webview_standin {

using Microsoft::WRL::ComPtr;

// Implements IUnknown for one interface; AlsoAnswers are the base interfaces that
// the object answers to as well. The runtime's methods that the stand-in does not
// offer answer E_NOTIMPL.
template <typename Interface, typename... AlsoAnswers>
class ComObject : public Unimplemented<Interface> {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(Interface))
            || (IsEqualIID(iid, __uuidof(AlsoAnswers)) || ...)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override
    {
        return static_cast<ULONG>(InterlockedIncrement(&m_count));
    }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG count = InterlockedDecrement(&m_count);
        if (count == 0) {
            delete this;
        }
        return static_cast<ULONG>(count);
    }

protected:
    virtual ~ComObject() = default;

private:
    LONG volatile m_count = 1;
};

// Creates an object holding its initial reference; running out of memory raises
// std::bad_alloc, which ComBoundary turns into E_OUTOFMEMORY.
template <typename T, typename... Args>
ComPtr<T> MakeComObject(Args&&... args)
{
    // Adopts the initial reference (mingw's ComPtr::Attach would add one).
    ComPtr<T> result;
    *result.ReleaseAndGetAddressOf() = new T(std::forward<Args>(args)...);
    return result;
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
