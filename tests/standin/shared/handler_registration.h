// Event handlers as a browser object keeps them, for the stand-in runtime and the
// fakes alike: each under the token handed back when it was added, with a reference
// held until it is removed.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <utility>
#include <vector>

template <typename Handler>
struct HandlerRegistration {
    INT64 token;
    Microsoft::WRL::ComPtr<Handler> handler;
};

template <typename Handler>
using HandlerRegistrations = std::vector<HandlerRegistration<Handler>>;

// Takes the registration of that token out of the list and hands back its handler, or
// null for an unknown token. The caller's reference outlives the erase, so a handler's
// destructor sees a consistent list.
template <typename Handler>
Microsoft::WRL::ComPtr<Handler> TakeRegistration(HandlerRegistrations<Handler>& handlers, INT64 token)
{
    Microsoft::WRL::ComPtr<Handler> removed;
    const auto found = std::find_if(handlers.begin(), handlers.end(),
        [token](const HandlerRegistration<Handler>& registration) { return registration.token == token; });
    if (found != handlers.end()) {
        removed = std::move(found->handler);
        handlers.erase(found);
    }
    return removed;
}

// Invokes each registered handler with the sender and the event's arguments, from a copy
// of the list: a handler that an earlier one removed is not invoked, and one added
// meanwhile waits for the next event.
template <typename Handler, typename Sender, typename Args>
void InvokeRegistered(const HandlerRegistrations<Handler>& handlers, Sender* sender, Args* args)
{
    const HandlerRegistrations<Handler> snapshot = handlers;
    for (const HandlerRegistration<Handler>& registration : snapshot) {
        const bool stillRegistered = std::any_of(handlers.begin(), handlers.end(),
            [&](const HandlerRegistration<Handler>& current) { return current.token == registration.token; });
        if (stillRegistered) {
            registration.handler->Invoke(sender, args);
        }
    }
}
