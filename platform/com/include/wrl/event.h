// Callback: turns a function, or a lambda that captures nothing, into a reference-counted
// COM object implementing a handler interface with one Invoke method.
#pragma once

#include <windows.h>
#include <unknwn.h>
#include <wrl/client.h>

#include "com_object.h"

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
    class Object final : public ComObject<Handler, Handler> {
    public:
        explicit Object(Function function) noexcept : m_function(std::move(function)) {}

        // An exception must not cross into the caller of a handler: noexcept ends the
        // process instead.
        HRESULT STDMETHODCALLTYPE Invoke(Args... args) noexcept override { return m_function(args...); }

    private:
        ~Object() override = default;

        Function m_function;
    };

    // A lambda that captures nothing is an empty class; a function arrives as a pointer
    // of Invoke's own signature. Anything else would carry state into the handler.
    template <typename Function>
    static constexpr bool kStateless
        = std::is_empty_v<Function> || std::is_convertible_v<Function, HRESULT (*)(Args...)>;
};

} // namespace Details

// Returns the new object holding its one initial reference, or an empty ComPtr when it
// cannot be allocated.
template <typename Handler, typename Callable>
ComPtr<Handler> Callback(Callable&& callable)
{
    using Signature = Details::InvokeSignature<decltype(&Handler::Invoke)>;
    using Function = std::decay_t<Callable>;
    static_assert(Signature::template kStateless<Function>,
        "a handler holds no state: pass a function, or a lambda that captures nothing");
    using Object = typename Signature::template Object<Handler, Function>;

    return AdoptComPtr<Handler>(new (std::nothrow) Object(std::forward<Callable>(callable)));
}

} // namespace Microsoft::WRL
