// The runtime's events reach the shell as messages among its window's own: a stream of
// events never holds back a message posted to the window meanwhile.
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

using MessageLoopTest = StandInTest;

TEST_F(MessageLoopTest, ACloseIsHandledWithinATitleStorm)
{
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    // Each title costs the shell a while (its caption), longer than the page takes to
    // make the next one: the events pile up.
    EventRegistrationToken token{};
    ASSERT_EQ(view->add_DocumentTitleChanged(
                  Callback<ICoreWebView2DocumentTitleChangedEventHandler>([](ICoreWebView2*, IUnknown*) -> HRESULT {
                      Sleep(3);
                      return S_OK;
                  }).Get(),
                  &token),
        S_OK);
    ASSERT_TRUE(LoadHtml(view.Get(),
        L"<title>storm 0</title><script>let n = 0; const channel = new MessageChannel();"
        L"channel.port1.onmessage = () => { document.title = 'storm ' + ++n; if (n < 2000) "
        L"channel.port2.postMessage(0); };"
        L"channel.port2.postMessage(0);</script>"));
    ASSERT_TRUE(PumpUntil([] { return g_log.titles.size() >= 50; }));

    g_parentProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(Parent(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordClose)));
    g_titlesAtClose.reset();
    const std::size_t titlesAtPost = g_log.titles.size();
    ASSERT_TRUE(PostMessageW(Parent(), WM_CLOSE, 0, 0));
    ASSERT_TRUE(PumpUntil([] { return g_titlesAtClose.has_value(); }));
    SetWindowLongPtrW(Parent(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_parentProcedure));
    // The storm still goes on, but the close came after at most the one event whose
    // turn had been posted before it.
    EXPECT_LE(*g_titlesAtClose - titlesAtPost, 1u) << "titles before the close: " << titlesAtPost;
    EXPECT_LT(*g_titlesAtClose, 2001u);
    EXPECT_EQ(view->remove_DocumentTitleChanged(token), S_OK);
}

} // namespace
