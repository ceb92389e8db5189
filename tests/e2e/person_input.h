// Input as a person gives it: keys and mouse through SendInput, which goes to the focused
// window of the foreground, wherever that is. Each function sends all its events in one
// call, so no other program's input comes between them; false when SendInput took fewer.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string_view>

// Types each character with the key that the keyboard layout has for it (Shift where it
// needs it): key down, WM_CHAR from the shell's TranslateMessage, key up.
bool TypeKeys(std::wstring_view text);
// Presses a key while the modifiers (VK_CONTROL, VK_MENU, VK_SHIFT) are held.
bool PressKey(WORD virtualKey, std::initializer_list<WORD> modifiers = {});
// Types the text as characters rather than keys, as an on-screen keyboard or an input
// method does (KEYEVENTF_UNICODE): each UTF-16 unit, a surrogate pair as two.
bool TypeCharacters(std::wstring_view text);
// Moves the mouse to the point of the window's client area and clicks the left button
// once or, with two, twice in quick succession (a double click).
bool ClickAt(HWND window, POINT client, int clicks = 1);
// Moves the mouse to the point and turns the wheel by notches (positive away from the user).
bool TurnWheelAt(HWND window, POINT client, int notches);
