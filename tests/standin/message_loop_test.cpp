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

// Keys on the parent: the first F24 that came, by its scan code (which tells the sends
// apart), and the titles recorded by then.
struct KeyArrival {
    unsigned scanCode;
    std::size_t titles;
};
std::optional<KeyArrival> g_firstKey;

LRESULT CALLBACK RecordKey(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN && wParam == VK_F24) {
        if (!g_firstKey) {
            g_firstKey
                = KeyArrival{.scanCode = static_cast<unsigned>((lParam >> 16) & 0xFF), .titles = g_log.titles.size()};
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
    g_firstKey.reset();
    // The titles recorded when each key was sent; a key's scan code is its place here, plus 1.
    std::vector<std::size_t> titlesAtSend;
    ULONGLONG lastSend = 0;
    // Another test's window may take the foreground, and a key sent meanwhile goes to it:
    // a key is sent again when the parent is not the foreground or no key came for a while.
    ASSERT_TRUE(PumpUntil([&] {
        if (!g_firstKey && titlesAtSend.size() < 200
            && (titlesAtSend.empty() || GetForegroundWindow() != Parent() || GetTickCount64() - lastSend > 500)) {
            SetForegroundWindow(Parent());
            SetFocus(Parent());
            INPUT key[2]{};
            for (INPUT& input : key) {
                input.type = INPUT_KEYBOARD;
                input.ki.wVk = VK_F24;
                input.ki.wScan = static_cast<WORD>(titlesAtSend.size() + 1);
            }
            key[1].ki.dwFlags = KEYEVENTF_KEYUP;
            titlesAtSend.push_back(g_log.titles.size());
            lastSend = GetTickCount64();
            EXPECT_EQ(SendInput(2, key, sizeof key[0]), 2u) << GetLastError();
        }
        return g_firstKey.has_value();
    }));
    ASSERT_GE(g_firstKey->scanCode, 1u);
    ASSERT_LE(g_firstKey->scanCode, titlesAtSend.size());
    const std::size_t sent = titlesAtSend[g_firstKey->scanCode - 1];
    // The storm still goes on, but the key came after at most the event that was running
    // when it was sent and the one whose turn had been posted.
    EXPECT_LE(g_firstKey->titles - sent, 2u) << "titles before the key was sent: " << sent;
    EXPECT_LT(g_firstKey->titles, 2001u);
}

} // namespace
