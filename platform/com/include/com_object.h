// IUnknown for the COM objects made here (browser handlers, and the test doubles of
// the browser): thread-safe reference counting that deletes at zero, QueryInterface
// for IUnknown and the listed interfaces, and taking over a reference without adding one.
#pragma once

#include <windows.h>
#include <unknwn.h>
#include <wrl/client.h>

#include <tuple>

// Base is the class the object derives from (an interface, or a class deriving from
// one); Interfaces are the identifiers it answers besides IUnknown, each a base of Base.
template <typename Base, typename... Interfaces>
class ComObject : public Base {
public:
    static_assert(sizeof...(Interfaces) > 0, "an object answers at least one interface");

    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (!Answer<IUnknown, FirstInterface>(iid, object) && !(Answer<Interfaces, Interfaces>(iid, object) || ...)) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_count)); }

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
    using FirstInterface = std::tuple_element_t<0, std::tuple<Interfaces...>>;

    // Interface as reached through Path, which disambiguates IUnknown.
    template <typename Interface, typename Path>
    bool Answer(REFIID iid, void** object) noexcept
    {
        if (!IsEqualIID(iid, __uuidof(Interface))) {
            return false;
        }
        *object = static_cast<Interface*>(static_cast<Path*>(this));
        return true;
    }

    LONG volatile m_count = 1;
};

// Takes over a reference that was handed out (an object's initial one, or an
// out-parameter's); mingw's ComPtr::Attach would add one of its own.
template <typename T>
Microsoft::WRL::ComPtr<T> AdoptComPtr(T* raw) noexcept
{
    Microsoft::WRL::ComPtr<T> owner;
    *owner.ReleaseAndGetAddressOf() = raw;
    return owner;
}
