// The runtime's events reach the shell as messages among its window's own: a stream of
// events never holds back a message posted to the window meanwhile, nor its input.
#include <wrl/event.h>

#include "standin_fixture.h"

using Microsoft::WRL::Callback;

namespace {

// The parent's WM_CLOSE, kept from DefWindowProc: when it came, in titles recorded.
WNDPROC g_parentProcedure = nullptr;
std::optional<std::size_t> g_titlesAtClose;

LRESULT CALLBACK RecordClose(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        g_titlesAtClose = g_log.titles.size();
        return 0;
    }
    return CallWindowProcW(g_parentProcedure, window, message, wParam, lParam);
}

// A key on the parent: when the first F24 came, in titles recorded.
std::optional<std::size_t> g_titlesAtKey;

LRESULT CALLBACK RecordKey(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN && wParam == VK_F24) {
        if (!g_titlesAtKey) {
            g_titlesAtKey = g_log.titles.size();
        }
        return 0;
    }
    return CallWindowProcW(g_parentProcedure, window, message, wParam, lParam);
}

class MessageLoopTest : public StandInTest {
protected:
    // A view whose page sets 2000 titles as fast as it can. Each title costs the shell a
    // while (its caption), longer than the page takes to make the next one: the events
    // pile up. Returns once 50 have come; null, with the failure reported, when not.
    ComPtr<ICoreWebView2> StartTitleStorm()
    {
        ComPtr<ICoreWebView2> view = CreateView();
        if (!view) {
            return nullptr;
        }
        EventRegistrationToken token{};
        const auto slowCaption
            = Callback<ICoreWebView2DocumentTitleChangedEventHandler>([](ICoreWebView2*, IUnknown*) -> HRESULT {
                  Sleep(3);
                  return S_OK;
              });
        if (view->add_DocumentTitleChanged(slowCaption.Get(), &token) != S_OK
            || !LoadHtml(view.Get(),
                L"<title>storm 0</title><script>let n = 0; const channel = new MessageChannel();"
                L"channel.port1.onmessage = () => { document.title = 'storm ' + ++n; if (n < 2000) "
                L"channel.port2.postMessage(0); };"
                L"channel.port2.postMessage(0);</script>")
            || !PumpUntil([] { return g_log.titles.size() >= 50; })) {
            ADD_FAILURE() << "no title storm; titles: " << g_log.titles.size();
            return nullptr;
        }
        return view;
    }

    void Subclass(WNDPROC procedure)
    {
        g_parentProcedure = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(Parent(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
    }
    void TearDown() override
    {
        if (g_parentProcedure != nullptr) {
            SetWindowLongPtrW(Parent(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_parentProcedure));
            g_parentProcedure = nullptr;
        }
        StandInTest::TearDown();
    }
};

TEST_F(MessageLoopTest, ACloseIsHandledWithinATitleStorm)
{
    const ComPtr<ICoreWebView2> view = StartTitleStorm();
    ASSERT_TRUE(view);

    Subclass(&RecordClose);
    g_titlesAtClose.reset();
    const std::size_t titlesAtPost = g_log.titles.size();
    ASSERT_TRUE(PostMessageW(Parent(), WM_CLOSE, 0, 0));
    ASSERT_TRUE(PumpUntil([] { return g_titlesAtClose.has_value(); }));
    // The storm still goes on, but the close came after at most the one event whose
    // turn had been posted before it.
    EXPECT_LE(*g_titlesAtClose - titlesAtPost, 1u) << "titles before the close: " << titlesAtPost;
    EXPECT_LT(*g_titlesAtClose, 2001u);
}

TEST_F(MessageLoopTest, AKeyIsHandledWithinATitleStorm)
{
    const ComPtr<ICoreWebView2> view = StartTitleStorm();
    ASSERT_TRUE(view);

    // Keys go to the focus of the foreground window, so the parent is shown and takes both.
    ShowWindow(Parent(), SW_SHOW);
    Subclass(&RecordKey);
    g_titlesAtKey.reset();
    std::optional<std::size_t> titlesAtSend;
    INPUT key[2]{};
    for (INPUT& input : key) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = VK_F24;
    }
    key[1].ki.dwFlags = KEYEVENTF_KEYUP;
    // Another test's window may take the foreground before the key goes out, and the
    // key with it: the key is sent again while the parent is not the foreground.
    ASSERT_TRUE(PumpUntil([&] {
        if (!g_titlesAtKey && (!titlesAtSend || GetForegroundWindow() != Parent())) {
            SetForegroundWindow(Parent());
            SetFocus(Parent());
            titlesAtSend = g_log.titles.size();
            EXPECT_EQ(SendInput(2, key, sizeof key[0]), 2u) << GetLastError();
        }
        return g_titlesAtKey.has_value();
    }));
    // The storm still goes on, but the key came after at most the event that was running
    // when it was sent and the one whose turn had been posted.
    EXPECT_LE(static_cast<std::ptrdiff_t>(*g_titlesAtKey) - static_cast<std::ptrdiff_t>(*titlesAtSend), 2)
        << "titles before the key was sent: " << *titlesAtSend;
    EXPECT_LT(*g_titlesAtKey, 2001u);
}

} // namespace
