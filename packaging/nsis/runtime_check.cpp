// The installer's check for the browser runtime, an NSIS plug-in over the loader's own
// rules (webview2_runtimes.h), so that the installer and the shell take the same
// decision. In the script:
//
//   lumora_runtime::Find "$INSTDIR\lumora.exe"   ; the shell's executable, where it is installed
//   Pop $0                                       ; "1": the shell finds a runtime; "0": it does not
//
// The policies are read for the executable's file name, and a relative runtime folder
// is the install folder's, as the shell would resolve it against its own folder.
#include <windows.h>
#include <webview2_runtimes.h>

#include <cwchar>
#include <new>
#include <optional>
#include <string>

namespace {

// An entry of the installer's string stack, as plug-ins receive it: each holds room for
// the number of characters the installer passes.
struct StackEntry {
    StackEntry* next;
    wchar_t text[1];
};

std::wstring PopString(StackEntry** stack)
{
    StackEntry* top = stack != nullptr ? *stack : nullptr;
    if (top == nullptr) {
        return {};
    }
    std::wstring text = top->text;
    *stack = top->next;
    GlobalFree(top);
    return text;
}

void PushString(StackEntry** stack, int stringSize, const wchar_t* text)
{
    if (stack == nullptr || stringSize < 2) {
        return;
    }
    auto* entry = static_cast<StackEntry*>(
        GlobalAlloc(GPTR, sizeof(StackEntry) + static_cast<std::size_t>(stringSize) * sizeof(wchar_t)));
    if (entry == nullptr) {
        return;
    }
    wcsncpy(entry->text, text, static_cast<std::size_t>(stringSize) - 1);
    entry->next = *stack;
    *stack = entry;
}

// The loader's decision: a named fixed-version folder decides alone, else any
// installed runtime it accepts. A library that is there but would not load still counts.
bool ShellFindsARuntime(const RuntimeProgram& shell)
{
    if (const std::optional<FixedVersionRuntime> fixed = FindFixedVersionRuntime(shell, nullptr)) {
        return !fixed->clientLibrary.empty();
    }
    return !FindInstalledRuntimes(shell).empty();
}

} // namespace

extern "C" __declspec(dllexport) void __cdecl Find(HWND, int stringSize, wchar_t*, StackEntry** stack, void*) noexcept
{
    bool found = false;
    try {
        found = ShellFindsARuntime(ProgramAt(PopString(stack)));
    } catch (const std::bad_alloc&) {
        // Out of memory the installer says nothing of the runtime.
        found = true;
    }
    PushString(stack, stringSize, found ? L"1" : L"0");
}
