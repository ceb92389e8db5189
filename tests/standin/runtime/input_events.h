// The view window's input as the engine takes it: Win32 mouse and key messages turned
// into the DevTools protocol's input events (Input.dispatchMouseEvent and
// Input.dispatchKeyEvent parameters), and the runtime's own keys and buttons among them.
// Pure: the window reads the messages and the keyboard's state, these functions map.
#pragma once

#include <windows.h>

#include <string>

#include "protocol_json.h"

namespace webview_standin {

// The protocol's modifier bits.
inline constexpr int kModifierAlt = 1;
inline constexpr int kModifierControl = 2;
inline constexpr int kModifierMeta = 4;
inline constexpr int kModifierShift = 8;

enum class MouseAction { Move, Press, Release, Wheel };
enum class MouseButton { None, Left, Middle, Right, Back, Forward };

struct MouseInput {
    MouseAction action = MouseAction::Move;
    MouseButton button = MouseButton::None; // the one pressed or released
    POINT point{}; // in the view's client pixels
    unsigned heldButtons = 0; // MK_LBUTTON, MK_RBUTTON, ... of the message's wParam
    int clickCount = 0; // 1, or 2 for the second press of a double click and its release
    int modifiers = 0;
    int wheelX = 0; // WM_MOUSEHWHEEL's delta: positive to the right
    int wheelY = 0; // WM_MOUSEWHEEL's delta: positive away from the user
};

enum class KeyAction { Down, Up };

struct KeyInput {
    KeyAction action = KeyAction::Down;
    unsigned virtualKey = 0;
    unsigned scanCode = 0;
    bool extended = false;
    bool repeat = false; // the key was down already
    bool system = false; // WM_SYSKEYDOWN or WM_SYSKEYUP
    int modifiers = 0;
    std::wstring text; // what the key types without Ctrl and Alt; empty for none
};

// What the runtime does itself with a key or a button while its browser keys are on.
enum class BrowserCommand { None, Back, Forward, Reload, ZoomIn, ZoomOut, ZoomReset };

// The mouse event's parameters at the page's zoom (the page's pixels are the view's
// divided by it).
Json MouseEventParams(const MouseInput& input, double zoom);
// The key event's parameters: "rawKeyDown" or "keyUp" with the virtual key, the code,
// the key and the modifiers. The text comes separately, from WM_CHAR.
Json KeyEventParams(const KeyInput& input);
// The DOM code of a scan code ("KeyA", "ArrowLeft"); "" for an unknown one.
std::string DomCode(unsigned scanCode, bool extended);
// The DOM key: its text, else the name of the key ("Enter", "F5"), else "Unidentified".
std::string DomKey(const KeyInput& input);

BrowserCommand AcceleratorOf(const KeyInput& input);
BrowserCommand AcceleratorOf(const MouseInput& input);
// The next zoom level up (+1) or down (-1) from the one given, as a browser steps it.
double NextZoom(double zoom, int direction);

} // namespace webview_standin
