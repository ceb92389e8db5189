// Callback: turns a lambda that captures nothing into a reference-counted COM object
// implementing a handler interface with one Invoke method.
#pragma once

#include <windows.h>
#include <unknwn.h>
#include <wrl/client.h>

#include <new>
#include <type_traits>
#include <utility>

namespace Microsoft::WRL {

namespace Details {

template <typename Method>
struct InvokeSignature;

template <typename Interface, typename... Args>
struct InvokeSignature<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
    template <typename Handler, typename Function>
    class Object final : public Handler {
    public:
        explicit Object(Function function) noexcept : m_function(std::move(function)) {}
        Object(const Object&) = delete;
        Object& operator=(const Object&) = delete;

        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
        {
            if (object == nullptr) {
                return E_POINTER;
            }
            if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(Handler))) {
                *object = static_cast<Handler*>(this);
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

        // An exception must not cross into the caller of a handler: noexcept ends the
        // process instead.
        HRESULT STDMETHODCALLTYPE Invoke(Args... args) noexcept override
        {
            return m_function(args...);
        }

    private:
        ~Object() = default;

        Function m_function;
        LONG volatile m_count = 1;
    };

    template <typename Function>
    static constexpr bool kStateless =
        std::is_empty_v<Function> || std::is_convertible_v<Function, HRESULT (*)(Args...)>;
};

} // namespace Details

// Returns the new object holding its one initial reference, or an empty ComPtr when it
// cannot be allocated.
template <typename Handler, typename Lambda>
ComPtr<Handler> Callback(Lambda&& lambda)
{
    using Signature = Details::InvokeSignature<decltype(&Handler::Invoke)>;
    using Function = std::decay_t<Lambda>;
    static_assert(Signature::template kStateless<Function>,
        "a handler holds no state: the lambda must capture nothing");
    using Object = typename Signature::template Object<Handler, Function>;

    // Adopts the initial reference (mingw's ComPtr::Attach would add one).
    ComPtr<Handler> result;
    *result.ReleaseAndGetAddressOf() = new (std::nothrow) Object(std::forward<Lambda>(lambda));
    return result;
}

} // namespace Microsoft::WRL
