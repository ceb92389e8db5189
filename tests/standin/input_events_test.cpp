// The view window's input as the engine's input events: codes, keys, the runtime's own
// keys and buttons, the zoom's steps and the mouse's parameters.
#include <gtest/gtest.h>

#include "input_events.h"

namespace webview_standin {
namespace {

// Checks how the view window's keyboard and mouse input is translated. Some tests fill a KeyInput
// or MouseInput and compare the JSON parameters built from it, down to the DOM code and key they
// carry. Others ask AcceleratorOf which input is a browser command and not the page's, and
// NextZoom which factor follows the current one. Several tests change one input struct step by
// step, so a field set earlier stays in force until it is overwritten.
TEST(InputEventsTest, ScanCodesGiveTheDomCodesAndTheExtendedOnesTheirOwn)
{
    // One scan code can stand for two keys, and the extended flag picks between them: 0x4B is
    // Numpad4 without it and ArrowLeft with it. A pair that has no key gives an empty string, as
    // 0x5B does without the flag.
    const struct {
        unsigned scanCode;
        bool extended;
        const char* code;
    } cases[] = {
        {0x1E, false, "KeyA"},
        {0x02, false, "Digit1"},
        {0x1C, false, "Enter"},
        {0x1C, true, "NumpadEnter"},
        {0x4B, false, "Numpad4"},
        {0x4B, true, "ArrowLeft"},
        {0x38, true, "AltRight"},
        {0x3F, false, "F5"},
        {0x0D, false, "Equal"},
        {0x5B, false, ""},
        {0x5B, true, "MetaLeft"},
        {0x7F, false, ""},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(DomCode(row.scanCode, row.extended), row.code) << std::hex << row.scanCode << " " << row.extended;
    }
}

TEST(InputEventsTest, KeysAreNamedOrWhatTheyType)
{
    // A key's name wins over its text: Return carries "\r" and still gives Enter. Without a name
    // the text itself is the key, and with neither the result is Unidentified.
    KeyInput input;
    input.virtualKey = VK_RETURN;
    input.text = L"\r";
    EXPECT_EQ(DomKey(input), "Enter");
    input.virtualKey = VK_F5;
    input.text.clear();
    EXPECT_EQ(DomKey(input), "F5");
    input.virtualKey = 'R';
    input.text = L"r";
    EXPECT_EQ(DomKey(input), "r");
    input.virtualKey = 0xDE;
    // The text is UTF-16 and the key UTF-8, so U+00E4 comes back as the two bytes C3 A4.
    input.text = L"\u00E4";
    EXPECT_EQ(DomKey(input), "\xC3\xA4");
    input.text.clear();
    EXPECT_EQ(DomKey(input), "Unidentified");
}

TEST(InputEventsTest, KeyEventsCarryTheVirtualKeyCodeKeyAndModifiers)
{
    KeyInput input;
    input.action = KeyAction::Up;
    input.virtualKey = VK_LEFT;
    input.scanCode = 0x4B;
    input.extended = true;
    input.system = true;
    input.modifiers = kModifierAlt;
    const Json params = KeyEventParams(input);
    EXPECT_EQ(params["type"], "keyUp");
    EXPECT_EQ(params["windowsVirtualKeyCode"], VK_LEFT);
    EXPECT_EQ(params["code"], "ArrowLeft");
    EXPECT_EQ(params["key"], "ArrowLeft");
    EXPECT_EQ(params["modifiers"], kModifierAlt);
    EXPECT_EQ(params["isSystemKey"], true);
    // The input has had no text so far, and a key going down without text is expected as
    // rawKeyDown.
    input.action = KeyAction::Down;
    input.virtualKey = VK_SHIFT;
    // VK_SHIFT stands for either Shift, so the side has to come from the scan code. The extended
    // flag is reset because it still holds the arrow's value.
    input.scanCode = 0x36;
    input.extended = false;
    EXPECT_EQ(KeyEventParams(input)["type"], "rawKeyDown");
    EXPECT_EQ(KeyEventParams(input)["location"], 2) << "the right Shift";
}

TEST(InputEventsTest, TheRuntimesOwnKeysAreTheBrowsers)
{
    // The action keeps its default, which has to count as a key going down: F5 gives Reload
    // through this lambda, but None once its action is Up.
    const auto key = [](unsigned virtualKey, int modifiers) {
        KeyInput input;
        input.virtualKey = virtualKey;
        input.modifiers = modifiers;
        return AcceleratorOf(input);
    };
    EXPECT_EQ(key(VK_LEFT, kModifierAlt), BrowserCommand::Back);
    EXPECT_EQ(key(VK_RIGHT, kModifierAlt), BrowserCommand::Forward);
    EXPECT_EQ(key(VK_LEFT, 0), BrowserCommand::None) << "a plain arrow is the page's";
    // Back needs Alt alone; a further modifier leaves the key to the page.
    EXPECT_EQ(key(VK_LEFT, kModifierAlt | kModifierShift), BrowserCommand::None);
    EXPECT_EQ(key(VK_BROWSER_BACK, 0), BrowserCommand::Back);
    EXPECT_EQ(key(VK_F5, 0), BrowserCommand::Reload);
    EXPECT_EQ(key(VK_F5, kModifierControl), BrowserCommand::Reload);
    EXPECT_EQ(key('R', kModifierControl), BrowserCommand::Reload);
    EXPECT_EQ(key('R', 0), BrowserCommand::None) << "typing r";
    EXPECT_EQ(key(VK_OEM_PLUS, kModifierControl), BrowserCommand::ZoomIn);
    // Zooming in tolerates Shift, which many layouts need to type a plus with this key.
    EXPECT_EQ(key(VK_OEM_PLUS, kModifierControl | kModifierShift), BrowserCommand::ZoomIn);
    EXPECT_EQ(key(VK_ADD, kModifierControl), BrowserCommand::ZoomIn);
    EXPECT_EQ(key(VK_OEM_MINUS, kModifierControl), BrowserCommand::ZoomOut);
    EXPECT_EQ(key(VK_SUBTRACT, kModifierControl), BrowserCommand::ZoomOut);
    EXPECT_EQ(key('0', kModifierControl), BrowserCommand::ZoomReset);
    EXPECT_EQ(key(VK_NUMPAD0, kModifierControl), BrowserCommand::ZoomReset);
    EXPECT_EQ(key('0', 0), BrowserCommand::None);

    KeyInput up;
    up.action = KeyAction::Up;
    up.virtualKey = VK_F5;
    EXPECT_EQ(AcceleratorOf(up), BrowserCommand::None) << "a key acts when it goes down";

    MouseInput mouse;
    mouse.action = MouseAction::Press;
    mouse.button = MouseButton::Back;
    EXPECT_EQ(AcceleratorOf(mouse), BrowserCommand::Back);
    mouse.button = MouseButton::Forward;
    EXPECT_EQ(AcceleratorOf(mouse), BrowserCommand::Forward);
    mouse.button = MouseButton::Left;
    EXPECT_EQ(AcceleratorOf(mouse), BrowserCommand::None);
    mouse.action = MouseAction::Wheel;
    mouse.button = MouseButton::None;
    mouse.wheelY = WHEEL_DELTA;
    EXPECT_EQ(AcceleratorOf(mouse), BrowserCommand::None) << "a plain wheel scrolls";
    // With Control held, the sign of wheelY picks the direction: +120 zooms in, -120 zooms out.
    mouse.modifiers = kModifierControl;
    EXPECT_EQ(AcceleratorOf(mouse), BrowserCommand::ZoomIn);
    mouse.wheelY = -WHEEL_DELTA;
    EXPECT_EQ(AcceleratorOf(mouse), BrowserCommand::ZoomOut);
}

TEST(InputEventsTest, ZoomStepsAsABrowserAndStopsAtItsEnds)
{
    // The steps are uneven: up from 1.0 comes 1.1, then 1.25, while down from 1.0 comes 0.9. At
    // the ends, 5.0 and 0.25, a further step returns the same factor.
    EXPECT_DOUBLE_EQ(NextZoom(1.0, 1), 1.1);
    EXPECT_DOUBLE_EQ(NextZoom(1.1, 1), 1.25);
    EXPECT_DOUBLE_EQ(NextZoom(1.0, -1), 0.9);
    EXPECT_DOUBLE_EQ(NextZoom(5.0, 1), 5.0);
    EXPECT_DOUBLE_EQ(NextZoom(0.25, -1), 0.25);
}

TEST(InputEventsTest, MouseEventsAreInThePagesPixelsAndAWheelTurnAwayScrollsUp)
{
    MouseInput input;
    input.action = MouseAction::Wheel;
    // The point is divided by the zoom passed below: 220 / 1.1 = 200 and 110 / 1.1 = 100.
    input.point = POINT{220, 110};
    // Win32's held-button flags are recoded as the DOM's bits: left is 1 and the second X button
    // is 16.
    input.heldButtons = MK_LBUTTON | MK_XBUTTON2;
    input.wheelY = -WHEEL_DELTA;
    // A full notch of 120 makes 100 pixels, so this half notch makes 50. The vertical sign is
    // flipped, the horizontal one kept, and the zoom of 1.1 does not scale either delta.
    input.wheelX = WHEEL_DELTA / 2;
    const Json params = MouseEventParams(input, 1.1);
    EXPECT_EQ(params["type"], "mouseWheel");
    EXPECT_DOUBLE_EQ(params["x"].get<double>(), 200.0);
    EXPECT_DOUBLE_EQ(params["y"].get<double>(), 100.0);
    EXPECT_EQ(params["buttons"], 1 | 16);
    EXPECT_DOUBLE_EQ(params["deltaY"].get<double>(), 100.0) << "towards the user: down the page";
    EXPECT_DOUBLE_EQ(params["deltaX"].get<double>(), 50.0);

    input.action = MouseAction::Press;
    input.button = MouseButton::Right;
    input.clickCount = 2;
    EXPECT_EQ(MouseEventParams(input, 1.0)["type"], "mousePressed");
    EXPECT_EQ(MouseEventParams(input, 1.0)["button"], "right");
    EXPECT_EQ(MouseEventParams(input, 1.0)["clickCount"], 2);
    // wheelY is still set from the step above, so it is the action that decides whether deltas are
    // sent.
    EXPECT_FALSE(MouseEventParams(input, 1.0).contains("deltaY"));
}

} // namespace
} // namespace webview_standin
