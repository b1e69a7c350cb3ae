// Global input hooks on Windows: the system's low-level keyboard and mouse hooks. The system
// calls them on the installing (GUI) thread whenever it takes messages.
#include "platform/Platform.h"

#include <windows.h>

namespace platform {

struct InputHook {
    HHOOK handle = nullptr;
};

namespace {

InputHook keyboardHook;
InputHook mouseHook;
KeyboardHookProc keyboardProcedure = nullptr;
MouseHookProc mouseProcedure = nullptr;

LRESULT CALLBACK LowLevelKeyboard(int code, WPARAM wParam, LPARAM lParam) {
    if (code >= 0 && keyboardProcedure != nullptr)
        keyboardProcedure(code, GetTickCount());
    return CallNextHookEx(keyboardHook.handle, code, wParam, lParam);
}

LRESULT CALLBACK LowLevelMouse(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && mouseProcedure != nullptr) {
        const auto* record = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        mouseProcedure(code, record->pt.x, record->pt.y, GetTickCount());
    }
    return CallNextHookEx(mouseHook.handle, code, wParam, lParam);
}

HookHandle Install(InputHook& hook, int kind, HOOKPROC procedure, void* instance) {
    if (hook.handle != nullptr) {
        ::SetLastError(ERROR_ALREADY_EXISTS);
        return nullptr;
    }
    // Thread 0: the hook sees the input meant for every thread of the desktop.
    hook.handle = SetWindowsHookExA(kind, procedure, static_cast<HINSTANCE>(instance), 0);
    return hook.handle != nullptr ? &hook : nullptr;
}

} // namespace

// The system calls a low-level hook only while the thread takes messages, so the procedure can
// be stored after the hook is in place.
HookHandle InstallKeyboardHook(KeyboardHookProc procedure, void* instance) {
    HookHandle hook = Install(keyboardHook, WH_KEYBOARD_LL, LowLevelKeyboard, instance);
    if (hook != nullptr)
        keyboardProcedure = procedure;
    return hook;
}

HookHandle InstallMouseHook(MouseHookProc procedure, void* instance) {
    HookHandle hook = Install(mouseHook, WH_MOUSE_LL, LowLevelMouse, instance);
    if (hook != nullptr)
        mouseProcedure = procedure;
    return hook;
}

// Windows has no Wayland sessions; its low-level hooks see every input.
bool IsWaylandSession() {
    return false;
}

HookHandle InstallIdleTimeHook(IdleTimeHookProc, void*) {
    ::SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
}

void RemoveHook(HookHandle hook) {
    if (hook == nullptr || hook->handle == nullptr)
        return;
    UnhookWindowsHookEx(hook->handle);
    hook->handle = nullptr;
}

// The system calls the hooks for every event as it comes.
void ReportPendingInput() {}

} // namespace platform
