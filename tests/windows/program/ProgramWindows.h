// Finding and reading the windows of another process, for the tests that start the real program.
// Waits are bounded by the program's events, never by its schedule.
#pragma once

#include <windows.h>

#include <string>

namespace program_windows {

constexpr DWORD kPatienceMs = 60000; // for each step; the steps take a few seconds

// Polls until the condition holds or the patience runs out.
template <typename Condition> bool WaitFor(Condition condition) {
    for (DWORD waited = 0; waited < kPatienceMs; waited += 100) {
        if (condition())
            return true;
        Sleep(100);
    }
    return condition();
}

struct Search {
    DWORD processId;
    int controlId;
    HWND found;
};

inline BOOL CALLBACK FindControl(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    if (GetDlgCtrlID(window) == search->controlId) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

inline BOOL CALLBACK FindInTopWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == search->processId && IsWindowVisible(window))
        EnumChildWindows(window, FindControl, parameter);
    return search->found == nullptr;
}

// The control with that ID in a visible top-level window of the process; null when there is none.
inline HWND ControlOfProcess(DWORD processId, int controlId) {
    Search search{processId, controlId, nullptr};
    EnumWindows(FindInTopWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The control with that ID in the window; null when there is none.
inline HWND ControlIn(HWND window, int controlId) {
    Search search{0, controlId, nullptr};
    EnumChildWindows(window, FindControl, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct TitleSearch {
    DWORD processId;
    const char* title;
    HWND found;
};

inline BOOL CALLBACK FindTitledWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<TitleSearch*>(parameter);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    char title[256] = {};
    GetWindowTextA(window, title, sizeof title);
    if (processId == search->processId && IsWindowVisible(window) &&
        std::string(title) == search->title)
        search->found = window;
    return search->found == nullptr;
}

// A visible top-level window of the process with that title; null when there is none.
inline HWND TopWindowOfProcess(DWORD processId, const char* title) {
    TitleSearch search{processId, title, nullptr};
    EnumWindows(FindTitledWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The first characters of a control's text; "" when it does not answer.
inline std::string TextOf(HWND control) {
    char text[64] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, 5000, &length))
        return {};
    return std::string(text, length);
}

// Clicks a button as the user would: its parent is told.
inline void Click(HWND button) {
    PostMessageA(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

} // namespace program_windows
