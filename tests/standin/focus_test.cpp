// The view's keyboard focus: MoveFocus puts the Win32 focus on the view's window and
// the page's focus in the page, whose focus follows the window; GotFocus and LostFocus
// come from the loop; with the browser keys off, the runtime's own keys reach the page.
// The parent is shown and in front (keys go to the foreground): these tests hold the
// display's foreground.
#include <wrl/event.h>

#include "standin_fixture.h"

using Microsoft::WRL::Callback;

namespace {

int g_gotFocus = 0;
int g_lostFocus = 0;

class FocusTest : public StandInTest {
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        g_gotFocus = 0;
        g_lostFocus = 0;
    }

    HWND ViewWindow() const { return FindWindowExW(Parent(), nullptr, L"LumoraStandInView", nullptr); }

    // The parent shown and in front, as the shell's window is.
    ::testing::AssertionResult ShowParentInFront() const
    {
        ShowWindow(Parent(), SW_SHOW);
        SetForegroundWindow(Parent());
        if (!PumpUntil([this] { return GetForegroundWindow() == Parent(); })) {
            return ::testing::AssertionFailure() << "the parent never came to the front";
        }
        return ::testing::AssertionSuccess();
    }
};

// The page tells in its title whether it has the focus and where the focus went in it.
constexpr wchar_t kFocusPage[]
    = L"<title>loaded</title><input id='first'><input id='middle'><input id='last'><script>"
      L"document.title = 'loaded ' + document.hasFocus();"
      L"addEventListener('focus', () => { document.title = 'focus ' + document.hasFocus(); });"
      L"addEventListener('blur', () => { document.title = 'blur ' + document.hasFocus(); });"
      L"document.addEventListener('focusin', (event) => { document.title = 'in ' + event.target.id; });"
      L"</script>";

TEST_F(FocusTest, MoveFocusFocusesTheViewAndThePageAndTheEventsFollowTheWindowsFocus)
{
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(ShowParentInFront());
    ASSERT_TRUE(LoadHtml(view.Get(), kFocusPage));
    ASSERT_TRUE(WaitForTitle(view.Get(), L"loaded false")) << "a page without its view's focus has none";

    EventRegistrationToken got{};
    EventRegistrationToken lost{};
    ASSERT_EQ(g_log.controller->add_GotFocus(
                  Callback<ICoreWebView2FocusChangedEventHandler>([](ICoreWebView2Controller*, IUnknown*) -> HRESULT {
                      ++g_gotFocus;
                      return S_OK;
                  }).Get(),
                  &got),
        S_OK);
    ASSERT_EQ(g_log.controller->add_LostFocus(
                  Callback<ICoreWebView2FocusChangedEventHandler>([](ICoreWebView2Controller*, IUnknown*) -> HRESULT {
                      ++g_lostFocus;
                      return S_OK;
                  }).Get(),
                  &lost),
        S_OK);

    ASSERT_EQ(g_log.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC), S_OK);
    EXPECT_EQ(GetFocus(), ViewWindow());
    EXPECT_EQ(g_gotFocus, 0) << "raised from the loop, not inside the call";
    EXPECT_TRUE(WaitForTitle(view.Get(), L"focus true")) << testing::PrintToString(DocumentTitle(view.Get()));
    EXPECT_TRUE(PumpUntil([] { return g_gotFocus == 1; }));

    // The focus leaves the view: the page loses it too.
    SetFocus(Parent());
    EXPECT_TRUE(WaitForTitle(view.Get(), L"blur false")) << testing::PrintToString(DocumentTitle(view.Get()));
    EXPECT_TRUE(PumpUntil([] { return g_lostFocus == 1; }));

    // Entering by Tab or Shift+Tab: the first or the last element, also from within.
    ASSERT_EQ(g_log.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT), S_OK);
    EXPECT_TRUE(WaitForTitle(view.Get(), L"in first")) << testing::PrintToString(DocumentTitle(view.Get()));
    ASSERT_EQ(g_log.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS), S_OK);
    EXPECT_TRUE(WaitForTitle(view.Get(), L"in last")) << testing::PrintToString(DocumentTitle(view.Get()));
    EXPECT_EQ(g_gotFocus, 2);
    EXPECT_EQ(g_log.controller->MoveFocus(static_cast<COREWEBVIEW2_MOVE_FOCUS_REASON>(3)), E_INVALIDARG);

    // Removed handlers are not raised again.
    EXPECT_EQ(g_log.controller->remove_GotFocus(got), S_OK);
    EXPECT_EQ(g_log.controller->remove_LostFocus(lost), S_OK);
    SetFocus(Parent());
    ASSERT_EQ(g_log.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC), S_OK);
    EXPECT_TRUE(WaitForTitle(view.Get(), L"focus true"));
    ASSERT_TRUE(DrainEvents(view.Get()));
    EXPECT_EQ(g_gotFocus, 2);
    EXPECT_EQ(g_lostFocus, 1);
}

TEST_F(FocusTest, MoveFocusRequestedIsARegistration)
{
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    EventRegistrationToken token{};
    const auto handler = Callback<ICoreWebView2MoveFocusRequestedEventHandler>(
        [](ICoreWebView2Controller*, ICoreWebView2MoveFocusRequestedEventArgs*) -> HRESULT { return S_OK; });
    EXPECT_EQ(g_log.controller->add_MoveFocusRequested(handler.Get(), &token), S_OK);
    EXPECT_NE(token.value, 0);
    EXPECT_EQ(g_log.controller->add_MoveFocusRequested(nullptr, &token), E_INVALIDARG);
    EXPECT_EQ(g_log.controller->remove_MoveFocusRequested(token), S_OK);
}

TEST_F(FocusTest, WithTheBrowserKeysOffF5ReachesThePageAndNothingReloads)
{
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    ComPtr<ICoreWebView2Settings> settings;
    ASSERT_EQ(view->get_Settings(&settings), S_OK);
    ComPtr<ICoreWebView2Settings3> settings3;
    ASSERT_EQ(settings.As(&settings3), S_OK);
    BOOL enabled = FALSE;
    ASSERT_EQ(settings3->get_AreBrowserAcceleratorKeysEnabled(&enabled), S_OK);
    EXPECT_TRUE(enabled) << "on by default";
    ASSERT_EQ(settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE), S_OK);
    ASSERT_EQ(settings3->get_AreBrowserAcceleratorKeysEnabled(&enabled), S_OK);
    EXPECT_FALSE(enabled);

    ASSERT_TRUE(ShowParentInFront());
    ASSERT_TRUE(LoadHtml(view.Get(),
        L"<title>keys</title><script>addEventListener('keydown', (event) => {"
        L" document.title = 'key ' + event.key + ' ' + event.code; });</script>"));
    ASSERT_EQ(g_log.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC), S_OK);
    ASSERT_EQ(GetForegroundWindow(), Parent());
    INPUT key[2]{};
    for (INPUT& input : key) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = VK_F5;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(VK_F5, MAPVK_VK_TO_VSC));
    }
    key[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ASSERT_EQ(SendInput(2, key, sizeof key[0]), 2u) << GetLastError();
    // A reload would bring the title "keys" back; the page's own title stays.
    EXPECT_TRUE(WaitForTitle(view.Get(), L"key F5 F5")) << testing::PrintToString(DocumentTitle(view.Get()));
    ASSERT_TRUE(DrainEvents(view.Get()));
}

} // namespace
