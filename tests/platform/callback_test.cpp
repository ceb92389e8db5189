// Callback: the handler objects that the shell makes from functions and lambdas.
#include <windows.h>

#include <WebView2.h>
#include <wrl/event.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

using Microsoft::WRL::Callback;
using Microsoft::WRL::ComPtr;

namespace {

HRESULT g_seenStatus = S_OK;
ICoreWebView2Controller* g_seenController = nullptr;
int g_functorsDestroyed = 0;

// An empty function object whose copies count their destruction, to see when the
// handler object is freed.
struct CountedFunction {
    CountedFunction() = default;
    CountedFunction(const CountedFunction&) = default;
    ~CountedFunction() { ++g_functorsDestroyed; }
    HRESULT operator()(ICoreWebView2*, IUnknown*) const { return S_OK; }
};

HRESULT RecordController(HRESULT errorCode, ICoreWebView2Controller* controller) noexcept
{
    g_seenStatus = errorCode;
    g_seenController = controller;
    return errorCode == E_ACCESSDENIED ? S_FALSE : E_UNEXPECTED;
}

using ControllerSignature = Microsoft::WRL::Details::InvokeSignature<
    decltype(&ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::Invoke)>;

// Callback refuses at compile time whatever carries state.
constexpr int kState = 7;
const auto kCapturing = [state = kState](HRESULT, ICoreWebView2Controller*) -> HRESULT { return state; };
static_assert(!ControllerSignature::kStateless<std::decay_t<decltype(kCapturing)>>);
static_assert(!ControllerSignature::kStateless<std::function<HRESULT(HRESULT, ICoreWebView2Controller*)>>);
static_assert(ControllerSignature::kStateless<decltype(&RecordController)>);

ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> MakeForwardingHandler()
{
    return Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [](HRESULT errorCode, ICoreWebView2Controller* controller) -> HRESULT {
            return RecordController(errorCode, controller);
        });
}

TEST(Callback, StartsWithOneReferenceAndIsFreedAtZero)
{
    auto handler = Callback<ICoreWebView2DocumentTitleChangedEventHandler>(CountedFunction{});
    ASSERT_TRUE(handler);
    const int destroyedBefore = g_functorsDestroyed;

    EXPECT_EQ(handler->AddRef(), 2u);
    EXPECT_EQ(handler->AddRef(), 3u);
    EXPECT_EQ(handler->Release(), 2u);
    EXPECT_EQ(handler->Release(), 1u);
    EXPECT_EQ(g_functorsDestroyed, destroyedBefore);

    EXPECT_EQ(handler.Detach()->Release(), 0u);
    EXPECT_EQ(g_functorsDestroyed, destroyedBefore + 1);
}

TEST(Callback, CountsReferencesFromManyThreads)
{
    auto handler = MakeForwardingHandler();
    ASSERT_TRUE(handler);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([raw = handler.Get()] {
            for (int i = 0; i < 20000; ++i) {
                raw->AddRef();
                raw->Release();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(handler->AddRef(), 2u);
    EXPECT_EQ(handler->Release(), 1u);
}

TEST(Callback, AnswersIUnknownAndItsOwnInterfaceOnly)
{
    auto handler = MakeForwardingHandler();
    ASSERT_TRUE(handler);
    IUnknown* const identity = handler.Get();

    struct Case {
        const char* name;
        const IID& iid;
        HRESULT expected;
    };
    const Case cases[] = {
        {"IUnknown", IID_IUnknown, S_OK},
        {"own interface", __uuidof(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler), S_OK},
        {"environment handler", IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, E_NOINTERFACE},
        {"controller", IID_ICoreWebView2Controller, E_NOINTERFACE},
        {"IDispatch", IID_IDispatch, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* object = reinterpret_cast<void*>(0xdeadbeef);
        ASSERT_EQ(handler->QueryInterface(c.iid, &object), c.expected);
        if (c.expected == S_OK) {
            EXPECT_EQ(object, identity);
            EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 1u);
        } else {
            EXPECT_EQ(object, nullptr);
        }
    }
}

TEST(Callback, InvokeForwardsArgumentsAndResult)
{
    const struct {
        const char* name;
        ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler;
    } cases[] = {
        {"lambda", MakeForwardingHandler()},
        {"function", Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(RecordController)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.handler);
        auto* const marker = reinterpret_cast<ICoreWebView2Controller*>(0x1234);

        EXPECT_EQ(c.handler->Invoke(E_ACCESSDENIED, marker), S_FALSE);
        EXPECT_EQ(g_seenStatus, E_ACCESSDENIED);
        EXPECT_EQ(g_seenController, marker);

        EXPECT_EQ(c.handler->Invoke(S_OK, nullptr), E_UNEXPECTED);
        EXPECT_EQ(g_seenStatus, S_OK);
        EXPECT_EQ(g_seenController, nullptr);
        EXPECT_EQ(c.handler->AddRef(), 2u);
        EXPECT_EQ(c.handler->Release(), 1u);
    }
}

TEST(CallbackDeathTest, ExceptionFromTheLambdaEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto handler = Callback<ICoreWebView2DocumentTitleChangedEventHandler>(
        [](ICoreWebView2*, IUnknown*) -> HRESULT { throw std::runtime_error("escaped"); });
    ASSERT_TRUE(handler);
    EXPECT_DEATH(handler->Invoke(nullptr, nullptr), "");
}

} // namespace
