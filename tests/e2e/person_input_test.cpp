// The store as a person uses it: keys pressed and the mouse moved with SendInput, which
// reach the focused window of the foreground, against pages of the loopback site whose
// titles (so the shell's caption) tell what they received. No test clicks into the
// page before it types: the shell gives the page the keyboard itself.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "person_input.h"
#include "shell_fixture.h"
#include "test_window.h"

namespace {

constexpr auto kForegroundTimeout = std::chrono::seconds(30);

class PersonInputTest : public ShellTest {
protected:
    // Starts the shell on one of the site's pages and waits for its title, with the
    // shell's window in front. The window is activated when it is first shown, before the
    // view exists: where the focus goes then is settled before the page loads.
    ::testing::AssertionResult StartOn(const wchar_t* pageFile, std::wstring_view readyTitle)
    {
        m_sitePage = SitePage{.title = L"unused", .pageFile = pageFile};
        if (::testing::AssertionResult started = Start(); !started) {
            return started;
        }
        if (::testing::AssertionResult ready = WaitForCaption(readyTitle); !ready) {
            return ready;
        }
        return WaitForForeground(m_window);
    }

    // Polls until the shell's keyboard focus is in the browser view, a child of its window:
    // where the shell puts it when its window is activated again. A key pressed before the
    // shell has handled the activation would go to the window itself, as on Windows.
    ::testing::AssertionResult WaitForTheKeyboardInTheView() const
    {
        const DWORD thread = GetWindowThreadProcessId(m_window, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + kForegroundTimeout;
        while (true) {
            GUITHREADINFO info{};
            info.cbSize = sizeof info;
            if (GetGUIThreadInfo(thread, &info) && info.hwndFocus != nullptr && IsChild(m_window, info.hwndFocus)) {
                return ::testing::AssertionSuccess();
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return ::testing::AssertionFailure()
                    << "the keyboard focus stayed at " << info.hwndFocus << ", not in the view of window " << m_window
                    << " (active window " << info.hwndActive << ", foreground " << GetForegroundWindow() << ")";
            }
            Pump();
        }
    }

    // Polls until the window is the foreground window, pumping this thread's messages
    // (its own windows take keys only from its loop).
    static ::testing::AssertionResult WaitForForeground(HWND window)
    {
        const auto deadline = std::chrono::steady_clock::now() + kForegroundTimeout;
        while (GetForegroundWindow() != window) {
            if (std::chrono::steady_clock::now() > deadline) {
                wchar_t className[64] = {};
                GetClassNameW(GetForegroundWindow(), className, 64);
                return ::testing::AssertionFailure()
                    << "the window never came to the front; the foreground is " << GetForegroundWindow() << " of class "
                    << ::testing::PrintToString(std::wstring(className));
            }
            Pump();
        }
        return ::testing::AssertionSuccess();
    }

    static ::testing::AssertionResult WaitUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + kForegroundTimeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return ::testing::AssertionFailure() << "the window's state never came";
            }
            Pump();
        }
        return ::testing::AssertionSuccess();
    }

    static void Pump()
    {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // A window of the test's own in front of the shell, taking the keys: an edit field.
    wil::unique_hwnd BringOtherWindowToFront()
    {
        wil::unique_hwnd other(CreateWindowExW(0, L"EDIT", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
        if (other) {
            SetForegroundWindow(other.get());
            SetFocus(other.get());
        }
        return other;
    }

    static std::wstring TextOf(HWND window)
    {
        wchar_t text[256] = {};
        GetWindowTextW(window, text, 256);
        return text;
    }
};

TEST_F(PersonInputTest, KeysReachThePageWithoutAClickAtStartAndAfterARestore)
{
    ASSERT_TRUE(StartOn(L"keys.html", L"keys ready"));
    ASSERT_TRUE(TypeKeys(L"ab"));
    ASSERT_TRUE(WaitForCaption(L"typed ab"));

    // The shell's activation after another window was in front (Alt+Tab) gives the page
    // the keys the same way, through WM_SETFOCUS: the shell's units show it. It is not
    // pressed here: under Wine without a window manager, the foreground handed back from
    // another window of the test (SwitchToThisWindow, a click on the title bar, the window
    // in front closing) is now and then taken again by that window's own late X focus
    // events, and the keys go there.

    // Minimised with the caption's button and restored, as from the taskbar.
    PostMessageW(m_window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitUntil([this] { return IsIconic(m_window) != FALSE; }));
    PostMessageW(m_window, WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(WaitUntil([this] { return IsIconic(m_window) == FALSE; }));
    ASSERT_TRUE(WaitForForeground(m_window));
    ASSERT_TRUE(WaitForTheKeyboardInTheView());
    ASSERT_TRUE(TypeKeys(L"cd"));
    ASSERT_TRUE(WaitForCaption(L"typed abcd"));
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
}

TEST_F(PersonInputTest, KeysTypedIntoAnotherWindowInFrontNeverReachThePage)
{
    ASSERT_TRUE(StartOn(L"keys.html", L"keys ready"));
    const wil::unique_hwnd other = BringOtherWindowToFront();
    ASSERT_TRUE(other);
    ASSERT_TRUE(WaitForForeground(other.get()));

    ASSERT_TRUE(TypeKeys(L"xyz"));
    const auto deadline = std::chrono::steady_clock::now() + kCaptionTimeout;
    while (TextOf(other.get()) != L"xyz" && std::chrono::steady_clock::now() < deadline) {
        Pump();
    }
    EXPECT_EQ(TextOf(other.get()), L"xyz");
    // A round trip through the shell's loop: whatever it had been sent is handled by now.
    DWORD_PTR result = 0;
    ASSERT_NE(SendMessageTimeoutW(m_window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result), 0);
    EXPECT_EQ(WindowCaption(m_window), L"keys ready");
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
}

TEST_F(PersonInputTest, ADoubleClickSelectsAWordAndAClickFollowsALink)
{
    ASSERT_TRUE(StartOn(L"mouse.html", L"mouse ready"));
    // "bravo", the second word of a 40-pixel monospace line 100 pixels down.
    ASSERT_TRUE(ClickAt(m_window, POINT{190, 130}, 2));
    ASSERT_TRUE(WaitForCaption(L"selected bravo"));
    ASSERT_TRUE(ClickAt(m_window, POINT{60, 30}));
    ASSERT_TRUE(WaitForCaption(L"landed"));
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
}

TEST_F(PersonInputTest, AWheelTurnScrollsThePage)
{
    ASSERT_TRUE(StartOn(L"mouse.html", L"mouse ready"));
    ASSERT_TRUE(TurnWheelAt(m_window, POINT{400, 300}, -3));
    ASSERT_TRUE(WaitForCaption(L"scrolled down"));
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
}

TEST_F(PersonInputTest, TypingIntoAFormWithBackspaceAndEnterSubmitsTheTextThatIsLeft)
{
    ASSERT_TRUE(StartOn(L"keys.html", L"keys ready"));
    ASSERT_TRUE(TypeKeys(L"Pasar 42x"));
    ASSERT_TRUE(WaitForCaption(L"typed Pasar 42x"));
    ASSERT_TRUE(PressKey(VK_BACK));
    ASSERT_TRUE(PressKey(VK_RETURN));
    ASSERT_TRUE(WaitForCaption(L"submitted Pasar 42"));
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
}

TEST_F(PersonInputTest, NonAsciiTextArrivesWholeAlsoBeyondTheBasicPlane)
{
    ASSERT_TRUE(StartOn(L"keys.html", L"keys ready"));
    // Accented letters, a currency sign, a CJK character and U+1F6D2 (a shopping cart),
    // which arrives as two surrogates.
    const std::wstring text = L"\u00E9t\u00E9 \u00DF\u20AC\u5E02 \U0001F6D2!";
    ASSERT_TRUE(TypeCharacters(text));
    ASSERT_TRUE(WaitForCaption(L"typed " + text));
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
}

TEST_F(PersonInputTest, AltLeftGoesBackF5ReloadsAndCtrlPlusZooms)
{
    ASSERT_TRUE(StartOn(L"history.html", L"history shown 1"));
    ASSERT_TRUE(TypeKeys(L"n"));
    ASSERT_TRUE(WaitForCaption(L"landed"));
    ASSERT_TRUE(PressKey(VK_LEFT, {VK_MENU}));
    ASSERT_TRUE(WaitForCaption(L"history shown 2"));
    ASSERT_TRUE(PressKey(VK_F5));
    ASSERT_TRUE(WaitForCaption(L"history shown 3"));
    ASSERT_TRUE(PressKey(VK_OEM_PLUS, {VK_CONTROL}));
    ASSERT_TRUE(WaitForCaption(L"zoom 1.10"));
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
}

// A page that comes back from the engine's back-forward cache runs no script that would
// set its title again: the caption still follows it.
TEST_F(PersonInputTest, AltLeftBringsThePagesOwnTitleBackToTheCaption)
{
    ASSERT_TRUE(StartOn(L"shelf.html", L"shelf"));
    ASSERT_TRUE(TypeKeys(L"n"));
    ASSERT_TRUE(WaitForCaption(L"landed"));
    ASSERT_TRUE(PressKey(VK_LEFT, {VK_MENU}));
    ASSERT_TRUE(WaitForCaption(L"shelf"));
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
}

} // namespace
