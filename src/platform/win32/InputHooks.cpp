// Global input hooks on Windows: the system's low-level keyboard and mouse hooks.
//
// The system calls a low-level hook on the thread that installed it, while that thread takes
// messages, and waits for the answer. An answer later than LowLevelHooksTimeout (at most a second
// from Windows 10 1709 on) lets the event pass, and from Windows 7 on removes the hook without a
// word. The GUI thread may well be busy that long, so the hooks live on a thread of their own that
// does nothing but take their calls: each notes the tick count of its input in an atomic. The
// input goes on to the procedures when the time is read (ReportPendingInput), so that input
// costs the GUI thread nothing while the user works; while input is reported at once, the hooks'
// thread wakes the GUI thread through a window of its own when input begins to wait.
#include "platform/Platform.h"

#include <windows.h>

#include <atomic>
#include <future>
#include <thread>

namespace platform {

struct InputHook {
    // Installed and removed on the hooks' thread.
    HHOOK handle = nullptr;
};

namespace {

InputHook keyboardHook;
InputHook mouseHook;
// The procedures, called on the GUI thread only.
KeyboardHookProc keyboardProcedure = nullptr;
MouseHookProc mouseProcedure = nullptr;

// What the hooks' thread noted of the latest input of each kind, and whether it waits to be
// passed on. A mouse event keeps its tick count and the pointer's position after it together:
// the tick in the low 32 bits, then x and y in 16 bits each, as screen coordinates go.
std::atomic<uint32_t> keyboardTick{0};
std::atomic<uint64_t> mouseEvent{0};
std::atomic<bool> keyboardWaiting{false};
std::atomic<bool> mouseWaiting{false};
// Whether the GUI thread is woken for input (ReportInputAtOnce).
std::atomic<bool> reportAtOnce{false};

// Sent to the GUI thread's report window when input begins to wait.
constexpr UINT kInputWaitingMessage = WM_APP;
// Asks the hooks' thread to run the task whose address is the message's lParam.
constexpr UINT kRunTaskMessage = WM_APP;

constexpr wchar_t kReportWindowClass[] = L"PausewellInputReport";
// Made on the GUI thread before the hooks' thread starts, destroyed after it has ended.
HWND reportWindow = nullptr;

uint64_t PackMouseEvent(uint32_t tick, LONG x, LONG y) {
    return tick | static_cast<uint64_t>(static_cast<uint16_t>(x)) << 32 |
           static_cast<uint64_t>(static_cast<uint16_t>(y)) << 48;
}

void NoteWaiting(std::atomic<bool>& waiting) {
    if (!waiting.exchange(true) && reportAtOnce)
        PostMessageW(reportWindow, kInputWaitingMessage, 0, 0);
}

LRESULT CALLBACK LowLevelKeyboard(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        keyboardTick.store(::GetTickCount());
        NoteWaiting(keyboardWaiting);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK LowLevelMouse(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* record = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        mouseEvent.store(PackMouseEvent(::GetTickCount(), record->pt.x, record->pt.y));
        NoteWaiting(mouseWaiting);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK ReportWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kInputWaitingMessage) {
        ReportPendingInput();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The thread that the hooks live on, with its message loop; it runs while a hook is installed.
class HookThread {
public:
    ~HookThread() { Stop(); }

    bool IsRunning() const { return thread.joinable(); }

    // Starts the thread with the window that it wakes; false with the error set when the
    // window cannot be made.
    bool Start(HINSTANCE instance) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = ReportWindowProc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kReportWindowClass;
        // A later start finds the class registered already.
        RegisterClassExW(&windowClass);
        reportWindow = CreateWindowExW(0, kReportWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                       nullptr, instance, nullptr);
        if (reportWindow == nullptr)
            return false;
        std::promise<DWORD> started;
        thread = std::thread([&started] {
            // The thread's message queue, there before anyone posts to it.
            MSG message;
            PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
            started.set_value(GetCurrentThreadId());
            // The hooks are called inside GetMessageW; only tasks and the end come as messages.
            while (GetMessageW(&message, nullptr, 0, 0) > 0)
                if (message.hwnd == nullptr && message.message == kRunTaskMessage)
                    (*reinterpret_cast<std::packaged_task<void()>*>(message.lParam))();
        });
        threadId = started.get_future().get();
        return true;
    }

    // Runs the task on the thread and returns when it has run.
    void Run(std::function<void()> work) {
        std::packaged_task<void()> task(std::move(work));
        std::future<void> done = task.get_future();
        if (PostThreadMessageW(threadId, kRunTaskMessage, 0, reinterpret_cast<LPARAM>(&task)))
            done.wait();
    }

    // Ends the thread's loop and waits for it; the input it noted is dropped.
    void Stop() {
        if (!thread.joinable())
            return;
        PostThreadMessageW(threadId, WM_QUIT, 0, 0);
        thread.join();
        DestroyWindow(reportWindow);
        reportWindow = nullptr;
        keyboardWaiting = false;
        mouseWaiting = false;
    }

private:
    std::thread thread;
    DWORD threadId = 0;
};

HookThread hookThread;

HookHandle Install(InputHook& hook, int kind, HOOKPROC procedure, void* instance) {
    if (hook.handle != nullptr) {
        ::SetLastError(ERROR_ALREADY_EXISTS);
        return nullptr;
    }
    auto module = static_cast<HINSTANCE>(instance);
    if (!hookThread.IsRunning() && !hookThread.Start(module))
        return nullptr;
    DWORD error = 0;
    // Thread 0: the hook sees the input meant for every thread of the desktop.
    hookThread.Run([&] {
        hook.handle = SetWindowsHookExW(kind, procedure, module, 0);
        error = ::GetLastError();
    });
    if (hook.handle == nullptr) {
        if (keyboardHook.handle == nullptr && mouseHook.handle == nullptr)
            hookThread.Stop();
        ::SetLastError(error);
        return nullptr;
    }
    return &hook;
}

} // namespace

// Input passes on only to a procedure that is stored, so it is stored after the hook is in place.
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

HookHandle InstallIdleTimeHook(IdleTimeHookProc, HookFailureProc, void*) {
    ::SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return nullptr;
}

void RemoveHook(HookHandle hook) {
    if (hook == nullptr || hook->handle == nullptr)
        return;
    hookThread.Run([hook] { UnhookWindowsHookEx(hook->handle); });
    hook->handle = nullptr;
    if (hook == &keyboardHook) {
        keyboardProcedure = nullptr;
        keyboardWaiting = false;
    } else {
        mouseProcedure = nullptr;
        mouseWaiting = false;
    }
    if (keyboardHook.handle == nullptr && mouseHook.handle == nullptr)
        hookThread.Stop();
}

void ReportInputAtOnce(bool atOnce) {
    reportAtOnce = atOnce;
    // Input that began to wait before is reported now.
    if (atOnce && reportWindow != nullptr && (keyboardWaiting || mouseWaiting))
        PostMessageW(reportWindow, kInputWaitingMessage, 0, 0);
}

void ReportPendingInput() {
    if (keyboardWaiting.exchange(false) && keyboardProcedure != nullptr)
        keyboardProcedure(kHookAction, keyboardTick.load());
    if (mouseWaiting.exchange(false) && mouseProcedure != nullptr) {
        const uint64_t event = mouseEvent.load();
        mouseProcedure(kHookAction, static_cast<int16_t>(event >> 32),
                       static_cast<int16_t>(event >> 48), static_cast<uint32_t>(event));
    }
}

} // namespace platform
