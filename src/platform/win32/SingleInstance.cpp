// One instance per session: a named mutex in the session's namespace marks the running process,
// and a message-only window of its own takes the requests of later starts.
#include "platform/Platform.h"

#include <windows.h>

#include <memory>
#include <type_traits>

namespace platform {
namespace {

constexpr char kMutexName[] = "Local\\Pausewell.Instance";
constexpr char kWindowClass[] = "PausewellInstance";
constexpr UINT kComeForward = WM_APP + 1;
// A running process that has taken the mutex makes its window at once; a later start waits for
// it this long (15 x 100 ms), and ends within two seconds in any case: the request is posted, not
// sent, so a running copy that is busy holds nobody up.
constexpr int kWindowLookups = 15;
constexpr DWORD kLookupPauseMs = 100;

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
struct WindowDestroyer {
    void operator()(HWND window) const { DestroyWindow(window); }
};

// Both are kept for the life of the process.
std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser> instanceMutex;
std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer> requestWindow;
std::function<void()> anotherStartAction;

LRESULT CALLBACK RequestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kComeForward) {
        if (anotherStartAction)
            anotherStartAction();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Asks the running process to come forward, and lets it take the foreground, which the system
// gives only to the process the user started last.
void AskRunningInstance() {
    for (int lookup = 0; lookup < kWindowLookups; ++lookup) {
        if (HWND running = FindWindowExA(HWND_MESSAGE, nullptr, kWindowClass, nullptr)) {
            DWORD processId = 0;
            GetWindowThreadProcessId(running, &processId);
            AllowSetForegroundWindow(processId);
            PostMessageA(running, kComeForward, 0, 0);
            return;
        }
        ::Sleep(kLookupPauseMs);
    }
}

} // namespace

bool ClaimSingleInstance(std::function<void()> onAnotherStart) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, kMutexName);
    if (mutex == nullptr)
        return true;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        AskRunningInstance();
        return false;
    }
    instanceMutex.reset(mutex);
    HINSTANCE module = GetModuleHandleA(nullptr);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = RequestWindowProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExA(&windowClass);
    // Created on the GUI thread, whose main loop (the toolkit's) delivers its messages.
    requestWindow.reset(CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        module, nullptr));
    anotherStartAction = std::move(onAnotherStart);
    return true;
}

} // namespace platform
