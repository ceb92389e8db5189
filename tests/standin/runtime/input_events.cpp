/*
 * Turns window input, already read into MouseInput and KeyInput, into DevTools protocol parameters
 * and into the browser's own commands. MouseEventParams and KeyEventParams build the JSON, and the
 * key path finds its code and key name in fixed tables through DomCode and DomKey. The
 * AcceleratorOf overloads judge from the same input whether it means history, reload or zoom, and
 * NextZoom gives the level a zoom step leads to. Nothing here keeps state between calls, so the
 * functions need no order; choosing between an event and its command is left to the caller.
 */
#include "input_events.h"

#include <array>
#include <cmath>

#include "text/utf8.h"

namespace webview_standin {

namespace {

// One row holds both meanings of a scan code: 0x4B is Numpad4 plain and ArrowLeft extended. Either
// name may be null (0x5B has only the extended one), so a reader must check before making a string
// of it.
struct ScanCodeName {
    unsigned scanCode;
    const char* plain;
    const char* extended; // with the E0 prefix; null when it has none
};

// Set 1, as Windows reports it in bits 16 to 24 of a key message's lParam.
constexpr ScanCodeName kScanCodes[] = {
    {0x01, "Escape", nullptr},
    {0x02, "Digit1", nullptr},
    {0x03, "Digit2", nullptr},
    {0x04, "Digit3", nullptr},
    {0x05, "Digit4", nullptr},
    {0x06, "Digit5", nullptr},
    {0x07, "Digit6", nullptr},
    {0x08, "Digit7", nullptr},
    {0x09, "Digit8", nullptr},
    {0x0A, "Digit9", nullptr},
    {0x0B, "Digit0", nullptr},
    {0x0C, "Minus", nullptr},
    {0x0D, "Equal", nullptr},
    {0x0E, "Backspace", nullptr},
    {0x0F, "Tab", nullptr},
    {0x10, "KeyQ", nullptr},
    {0x11, "KeyW", nullptr},
    {0x12, "KeyE", nullptr},
    {0x13, "KeyR", nullptr},
    {0x14, "KeyT", nullptr},
    {0x15, "KeyY", nullptr},
    {0x16, "KeyU", nullptr},
    {0x17, "KeyI", nullptr},
    {0x18, "KeyO", nullptr},
    {0x19, "KeyP", nullptr},
    {0x1A, "BracketLeft", nullptr},
    {0x1B, "BracketRight", nullptr},
    {0x1C, "Enter", "NumpadEnter"},
    {0x1D, "ControlLeft", "ControlRight"},
    {0x1E, "KeyA", nullptr},
    {0x1F, "KeyS", nullptr},
    {0x20, "KeyD", nullptr},
    {0x21, "KeyF", nullptr},
    {0x22, "KeyG", nullptr},
    {0x23, "KeyH", nullptr},
    {0x24, "KeyJ", nullptr},
    {0x25, "KeyK", nullptr},
    {0x26, "KeyL", nullptr},
    {0x27, "Semicolon", nullptr},
    {0x28, "Quote", nullptr},
    {0x29, "Backquote", nullptr},
    {0x2A, "ShiftLeft", nullptr},
    {0x2B, "Backslash", nullptr},
    {0x2C, "KeyZ", nullptr},
    {0x2D, "KeyX", nullptr},
    {0x2E, "KeyC", nullptr},
    {0x2F, "KeyV", nullptr},
    {0x30, "KeyB", nullptr},
    {0x31, "KeyN", nullptr},
    {0x32, "KeyM", nullptr},
    {0x33, "Comma", nullptr},
    {0x34, "Period", nullptr},
    {0x35, "Slash", "NumpadDivide"},
    {0x36, "ShiftRight", nullptr},
    {0x37, "NumpadMultiply", "PrintScreen"},
    {0x38, "AltLeft", "AltRight"},
    {0x39, "Space", nullptr},
    {0x3A, "CapsLock", nullptr},
    {0x3B, "F1", nullptr},
    {0x3C, "F2", nullptr},
    {0x3D, "F3", nullptr},
    {0x3E, "F4", nullptr},
    {0x3F, "F5", nullptr},
    {0x40, "F6", nullptr},
    {0x41, "F7", nullptr},
    {0x42, "F8", nullptr},
    {0x43, "F9", nullptr},
    {0x44, "F10", nullptr},
    {0x45, "NumLock", nullptr},
    {0x46, "ScrollLock", nullptr},
    {0x47, "Numpad7", "Home"},
    {0x48, "Numpad8", "ArrowUp"},
    {0x49, "Numpad9", "PageUp"},
    {0x4A, "NumpadSubtract", nullptr},
    {0x4B, "Numpad4", "ArrowLeft"},
    {0x4C, "Numpad5", nullptr},
    {0x4D, "Numpad6", "ArrowRight"},
    {0x4E, "NumpadAdd", nullptr},
    {0x4F, "Numpad1", "End"},
    {0x50, "Numpad2", "ArrowDown"},
    {0x51, "Numpad3", "PageDown"},
    {0x52, "Numpad0", "Insert"},
    {0x53, "NumpadDecimal", "Delete"},
    {0x56, "IntlBackslash", nullptr},
    {0x57, "F11", nullptr},
    {0x58, "F12", nullptr},
    {0x5B, nullptr, "MetaLeft"},
    {0x5C, nullptr, "MetaRight"},
    {0x5D, nullptr, "ContextMenu"},
};

// DomKey searches these rows before it looks at the typed text, so Enter or Tab keeps its name
// even if the input carries text. Both Windows keys map to Meta; which side was pressed shows only
// in the code and the location.
struct KeyName {
    unsigned virtualKey;
    const char* name;
};

// Keys that type nothing, by their DOM key name.
constexpr KeyName kKeyNames[] = {
    {VK_BACK, "Backspace"},
    {VK_TAB, "Tab"},
    {VK_RETURN, "Enter"},
    {VK_SHIFT, "Shift"},
    {VK_CONTROL, "Control"},
    {VK_MENU, "Alt"},
    {VK_PAUSE, "Pause"},
    {VK_CAPITAL, "CapsLock"},
    {VK_ESCAPE, "Escape"},
    {VK_PRIOR, "PageUp"},
    {VK_NEXT, "PageDown"},
    {VK_END, "End"},
    {VK_HOME, "Home"},
    {VK_LEFT, "ArrowLeft"},
    {VK_UP, "ArrowUp"},
    {VK_RIGHT, "ArrowRight"},
    {VK_DOWN, "ArrowDown"},
    {VK_SNAPSHOT, "PrintScreen"},
    {VK_INSERT, "Insert"},
    {VK_DELETE, "Delete"},
    {VK_LWIN, "Meta"},
    {VK_RWIN, "Meta"},
    {VK_APPS, "ContextMenu"},
    {VK_NUMLOCK, "NumLock"},
    {VK_SCROLL, "ScrollLock"},
    {VK_BROWSER_BACK, "BrowserBack"},
    {VK_BROWSER_FORWARD, "BrowserForward"},
    {VK_BROWSER_REFRESH, "BrowserRefresh"},
};

// A browser's zoom levels.
constexpr std::array<double, 17> kZoomLevels
    = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0};

// None leaves the switch and shares the final return with any value outside the enum.
const char* ButtonName(MouseButton button)
{
    switch (button) {
    case MouseButton::Left:
        return "left";
    case MouseButton::Middle:
        return "middle";
    case MouseButton::Right:
        return "right";
    case MouseButton::Back:
        return "back";
    case MouseButton::Forward:
        return "forward";
    case MouseButton::None:
        break;
    }
    return "none";
}

// The protocol's bits of the buttons held: left 1, right 2, middle 4, back 8, forward 16.
int HeldButtons(unsigned held)
{
    // The Win32 mask cannot be passed on as it is: MK_MBUTTON is 0x10, which the protocol reads as
    // forward, and MK_SHIFT and MK_CONTROL occupy 4 and 8. Left and middle held, 0x11, become 1 |
    // 4 = 5.
    return ((held & MK_LBUTTON) != 0 ? 1 : 0) | ((held & MK_RBUTTON) != 0 ? 2 : 0) | ((held & MK_MBUTTON) != 0 ? 4 : 0)
        | ((held & MK_XBUTTON1) != 0 ? 8 : 0) | ((held & MK_XBUTTON2) != 0 ? 16 : 0);
}

// An exact match, so one more modifier defeats it: Ctrl+Alt is 3, not 2. AltGr, which Windows
// reports as Ctrl+Alt, therefore does not set off a Ctrl shortcut.
bool OnlyModifiers(const KeyInput& input, int modifiers)
{
    return input.modifiers == modifiers;
}

} // namespace

// The position is divided by the zoom as a double, so fractions survive: x 300 at zoom 1.5 becomes
// 200. The zoom must not be zero.
Json MouseEventParams(const MouseInput& input, double zoom)
{
    // Indexed by the numeric value of MouseAction, so the order here must follow the enum's.
    static constexpr const char* kTypes[] = {"mouseMoved", "mousePressed", "mouseReleased", "mouseWheel"};
    Json params{{"type", kTypes[static_cast<int>(input.action)]}, {"x", input.point.x / zoom},
        {"y", input.point.y / zoom}, {"modifiers", input.modifiers}, {"buttons", HeldButtons(input.heldButtons)},
        {"button", ButtonName(input.button)}, {"clickCount", input.clickCount}};
    if (input.action == MouseAction::Wheel) {
        // A notch (120) scrolls 100 pixels, as the engine scrolls on Windows; a turn away
        // from the user scrolls up.
        params["deltaX"] = input.wheelX * 100.0 / WHEEL_DELTA;
        // Negated because the protocol's positive deltaY scrolls down. Multiplying by 100.0 first
        // keeps the fractions of fine wheels: a delta of 60 gives -50, one of 30 gives -25.
        params["deltaY"] = -input.wheelY * 100.0 / WHEEL_DELTA;
    }
    return params;
}

Json KeyEventParams(const KeyInput& input)
{
    // VK_NUMPAD0 to VK_DIVIDE covers the keypad's digits and operators. Its Enter shares VK_RETURN
    // with the main one and differs only by the extended flag.
    const bool keypad = (input.virtualKey >= VK_NUMPAD0 && input.virtualKey <= VK_DIVIDE)
        || (input.virtualKey == VK_RETURN && input.extended);
    // The DOM's key locations: 0 standard, 1 left, 2 right, 3 keypad.
    int location = keypad ? 3 : 0;
    if (input.virtualKey == VK_SHIFT || input.virtualKey == VK_CONTROL || input.virtualKey == VK_MENU
        || input.virtualKey == VK_LWIN || input.virtualKey == VK_RWIN) {
        // The generic virtual keys do not tell the side, but the scan code does: 0x1D is
        // ControlLeft, or ControlRight when extended, which gives 2. A code missing from the table
        // counts as left.
        const std::string code = DomCode(input.scanCode, input.extended);
        location = code.ends_with("Right") ? 2 : 1;
    }
    return Json{{"type", input.action == KeyAction::Down ? "rawKeyDown" : "keyUp"}, {"modifiers", input.modifiers},
        {"windowsVirtualKeyCode", input.virtualKey}, {"nativeVirtualKeyCode", input.virtualKey},
        {"code", DomCode(input.scanCode, input.extended)}, {"key", DomKey(input)}, {"autoRepeat", input.repeat},
        {"isKeypad", keypad}, {"isSystemKey", input.system}, {"location", location}};
}

// Expects the scan code without its E0 prefix, which comes as the extended flag.
std::string DomCode(unsigned scanCode, bool extended)
{
    for (const ScanCodeName& entry : kScanCodes) {
        if (entry.scanCode == scanCode) {
            // An extended key without an extended name yields an empty string and does not fall
            // back to the plain name.
            const char* name = extended ? entry.extended : entry.plain;
            return name != nullptr ? name : "";
        }
    }
    return "";
}

std::string DomKey(const KeyInput& input)
{
    for (const KeyName& entry : kKeyNames) {
        if (entry.virtualKey == input.virtualKey) {
            return entry.name;
        }
    }
    // VK_F1 to VK_F24 are consecutive, so the number follows from the distance: VK_F5 is 0x74, and
    // 0x74 - 0x70 + 1 = 5.
    if (input.virtualKey >= VK_F1 && input.virtualKey <= VK_F24) {
        return "F" + std::to_string(input.virtualKey - VK_F1 + 1);
    }
    if (!input.text.empty()) {
        return Utf8FromWide(input.text);
    }
    return "Unidentified";
}

BrowserCommand AcceleratorOf(const KeyInput& input)
{
    // Without this check the release would yield the same command again. Repeats of a held key do
    // pass, as they are Down too.
    if (input.action != KeyAction::Down) {
        return BrowserCommand::None;
    }
    switch (input.virtualKey) {
    case VK_LEFT:
        return OnlyModifiers(input, kModifierAlt) ? BrowserCommand::Back : BrowserCommand::None;
    case VK_RIGHT:
        return OnlyModifiers(input, kModifierAlt) ? BrowserCommand::Forward : BrowserCommand::None;
    case VK_BROWSER_BACK:
        return BrowserCommand::Back;
    case VK_BROWSER_FORWARD:
        return BrowserCommand::Forward;
    case VK_F5:
    case VK_BROWSER_REFRESH:
        // A mask test and not an exact match: Ctrl and Shift may be held with F5, while Alt or
        // Meta rules the reload out.
        return (input.modifiers & (kModifierAlt | kModifierMeta)) == 0 ? BrowserCommand::Reload : BrowserCommand::None;
    case 'R':
        // Letter keys have the same virtual key with and without Shift, so the modifiers alone
        // separate the two forms, 2 and 2 | 8 = 10.
        return OnlyModifiers(input, kModifierControl) || OnlyModifiers(input, kModifierControl | kModifierShift)
            ? BrowserCommand::Reload
            : BrowserCommand::None;
    case VK_OEM_PLUS:
    case VK_ADD:
        // Shift is accepted because many layouts type the plus sign with it; zooming out takes
        // Ctrl alone.
        return OnlyModifiers(input, kModifierControl) || OnlyModifiers(input, kModifierControl | kModifierShift)
            ? BrowserCommand::ZoomIn
            : BrowserCommand::None;
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
        return OnlyModifiers(input, kModifierControl) ? BrowserCommand::ZoomOut : BrowserCommand::None;
    case '0':
    case VK_NUMPAD0:
        return OnlyModifiers(input, kModifierControl) ? BrowserCommand::ZoomReset : BrowserCommand::None;
    default:
        return BrowserCommand::None;
    }
}

BrowserCommand AcceleratorOf(const MouseInput& input)
{
    // Only the press counts, so a click gives one command, whatever modifiers are held.
    if (input.action == MouseAction::Press && input.button == MouseButton::Back) {
        return BrowserCommand::Back;
    }
    if (input.action == MouseAction::Press && input.button == MouseButton::Forward) {
        return BrowserCommand::Forward;
    }
    // The test for zero keeps a purely horizontal turn from counting as ZoomOut. Only the sign
    // matters: a delta of 240 is still one step.
    if (input.action == MouseAction::Wheel && input.modifiers == kModifierControl && input.wheelY != 0) {
        return input.wheelY > 0 ? BrowserCommand::ZoomIn : BrowserCommand::ZoomOut;
    }
    return BrowserCommand::None;
}

// The zoom given need not be a listed level: from 1.05 a step up gives 1.1 and a step down 1.0.
// Past either end the outermost level is returned. A direction of 0 counts as down.
double NextZoom(double zoom, int direction)
{
    if (direction > 0) {
        for (const double level : kZoomLevels) {
            // The margin absorbs rounding: a zoom of 1.0999999 counts as 1.1 and moves on to 1.25.
            // It must stay well below the smallest gap between levels, 0.05.
            if (level > zoom + 0.001) {
                return level;
            }
        }
        return kZoomLevels.back();
    }
    // The levels ascend, so the first smaller one met from the back is the nearest below.
    for (auto level = kZoomLevels.rbegin(); level != kZoomLevels.rend(); ++level) {
        if (*level < zoom - 0.001) {
            return *level;
        }
    }
    return kZoomLevels.front();
}

} // namespace webview_standin
