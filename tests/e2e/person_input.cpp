/*
 * Builds keyboard and mouse events as INPUT records in a vector and queues the batch through Send.
 * Key, MoveTo and Mouse each fill one record and send nothing, so the order in the vector is the
 * order of the input: a move before its clicks, a down before its up. No state is kept between
 * calls, and true means that the events were queued, not that a window has handled them, so a
 * caller waits for the effect itself.
 */
#include "person_input.h"

#include <vector>

namespace {

// These keys share their scan codes with others, the left arrow with 4 on the number pad and the
// right Ctrl with the left one. Only the extended flag that Key sets from this tells them apart.
bool IsExtendedKey(WORD virtualKey)
{
    switch (virtualKey) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_INSERT:
    case VK_DELETE:
    case VK_RCONTROL:
    case VK_RMENU:
        return true;
    default:
        return false;
    }
}

INPUT Key(WORD virtualKey, bool up)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (IsExtendedKey(virtualKey) ? KEYEVENTF_EXTENDEDKEY : 0);
    return input;
}

bool Send(std::vector<INPUT>& inputs)
{
    // A short count is a failure, but the events already taken stay queued. An empty batch
    // compares 0 with 0 and gives true.
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

// The mouse's move to the point, in SendInput's absolute units (0 to 65535 across the screen).
INPUT MoveTo(HWND window, POINT client)
{
    ClientToScreen(window, &client);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    // The middle of the pixel, so that rounding lands on it.
    input.mi.dx = static_cast<LONG>((client.x * 65536LL + 32768) / width);
    // On a screen 1080 high, y = 130 gives 7918, which maps back to 130.48, so pixel 130; without
    // the added half it would give 7888 and land on 129. The LL keeps the product in 64 bits.
    input.mi.dy = static_cast<LONG>((client.y * 65536LL + 32768) / height);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    return input;
}

// Carries no position: the event happens where the pointer is, so it has to follow MoveTo in the
// same batch.
INPUT Mouse(DWORD flags, DWORD data = 0)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    return input;
}

} // namespace

bool TypeKeys(std::wstring_view text)
{
    std::vector<INPUT> inputs;
    for (const wchar_t character : text) {
        const SHORT key = VkKeyScanW(character);
        if (key == -1) {
            // Nothing has been sent yet, so a character without a key leaves no half-typed text.
            return false;
        }
        // The high byte holds the shift state, the low byte the key: on a US layout "P" gives
        // 0x150, Shift with key 0x50.
        const bool shift = (key & 0x100) != 0;
        if (shift) {
            inputs.push_back(Key(VK_SHIFT, false));
        }
        inputs.push_back(Key(LOBYTE(key), false));
        inputs.push_back(Key(LOBYTE(key), true));
        if (shift) {
            inputs.push_back(Key(VK_SHIFT, true));
        }
    }
    return Send(inputs);
}

bool PressKey(WORD virtualKey, std::initializer_list<WORD> modifiers)
{
    std::vector<INPUT> inputs;
    for (const WORD modifier : modifiers) {
        inputs.push_back(Key(modifier, false));
    }
    inputs.push_back(Key(virtualKey, false));
    inputs.push_back(Key(virtualKey, true));
    // Released in reverse, the last one pressed first, so that the modifiers nest around the key
    // and none stays down.
    for (auto modifier = std::rbegin(modifiers); modifier != std::rend(modifiers); ++modifier) {
        inputs.push_back(Key(*modifier, true));
    }
    return Send(inputs);
}

bool TypeCharacters(std::wstring_view text)
{
    std::vector<INPUT> inputs;
    for (const wchar_t unit : text) {
        for (const bool up : {false, true}) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            // With KEYEVENTF_UNICODE the scan code field carries the UTF-16 unit and wVk stays 0.
            // U+1F6D2 becomes four events: down and up for 0xD83D, then for 0xDED2.
            input.ki.wScan = unit;
            input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
            inputs.push_back(input);
        }
    }
    return Send(inputs);
}

bool ClickAt(HWND window, POINT client, int clicks)
{
    std::vector<INPUT> inputs{MoveTo(window, client)};
    for (int click = 0; click < clicks; ++click) {
        inputs.push_back(Mouse(MOUSEEVENTF_LEFTDOWN));
        inputs.push_back(Mouse(MOUSEEVENTF_LEFTUP));
    }
    return Send(inputs);
}

bool TurnWheelAt(HWND window, POINT client, int notches)
{
    // The wheel amount is signed but travels in a DWORD: -3 notches are -360, sent as 0xFFFFFE98.
    std::vector<INPUT> inputs{
        MoveTo(window, client), Mouse(MOUSEEVENTF_WHEEL, static_cast<DWORD>(notches * WHEEL_DELTA))};
    return Send(inputs);
}
