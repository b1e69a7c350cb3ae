// The rest actions through the Windows backend. Wine only pretends to some of them: the input
// block and the workstation lock fail, the monitor broadcast does nothing. The program must go on
// with its schedule whatever the system answers.
#include "TaviFrm.h"
#include "WindowsFrame.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/spinctrl.h>
#include <wx/timer.h>
#include <windows.h>

#include <vector>

namespace {

// A top-level window of the test's own that notes when the monitor broadcast reaches it.
class MonitorBroadcastWatch {
public:
    struct Seen {
        LPARAM state;
        DWORD tick;
    };

    MonitorBroadcastWatch() {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = Note;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "MonitorBroadcastWatch";
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, windowClass.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr,
                                 nullptr, windowClass.hInstance, nullptr);
        seen.clear();
    }
    ~MonitorBroadcastWatch() { DestroyWindow(window); }
    MonitorBroadcastWatch(const MonitorBroadcastWatch&) = delete;
    MonitorBroadcastWatch& operator=(const MonitorBroadcastWatch&) = delete;

    bool Exists() const { return window != nullptr; }

    static std::vector<Seen> seen;

private:
    static LRESULT CALLBACK Note(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MONITORPOWER) {
            seen.push_back({lParam, GetTickCount()});
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }

    HWND window = nullptr;
};
std::vector<MonitorBroadcastWatch::Seen> MonitorBroadcastWatch::seen;

// Takes the thread's messages until `until` on the tick count.
void TakeMessagesUntil(DWORD until) {
    while (static_cast<int32_t>(GetTickCount() - until) < 0) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(5);
    }
}

TEST(RestActions, AnswerWithoutHanging) {
    // Whatever the answer, each call returns; a refusal sets the reason.
    if (!platform::BlockInput(true)) {
        EXPECT_NE(platform::GetLastError(), 0u);
    }
    platform::BlockInput(false);
    platform::SetMonitorPower(2);
    platform::SetMonitorPower(-1);
    platform::LockWorkStationFn lockWorkStation = nullptr;
    platform::FindLockWorkStation([&](platform::LockWorkStationFn found) { lockWorkStation = found; });
    ASSERT_NE(lockWorkStation, nullptr);
    if (!lockWorkStation()) {
        EXPECT_NE(platform::GetLastError(), 0u);
    }
}

TEST(SystemVersion, IsAnNtSystemNewerThanNt4) {
    platform::OsVersion version = platform::QueryOsVersion();
    EXPECT_TRUE(version.isNt);
    EXPECT_GT(version.major, 4u);
}

class RestWithWindowsBackend : public WindowsFrame {
protected:
    void Tick(int count) {
        wxTimerEvent event(*frame->timerUpdateControls);
        for (int i = 0; i < count; ++i)
            frame->timerUpdateControlsTimer(event);
    }

    static void Check(wxCheckBox* box, bool checked) {
        box->SetValue(checked);
    }
};

TEST_F(RestWithWindowsBackend, RestWithEveryActionRunsItsCourse) {
    wxCommandEvent blank;
    Check(frame->cbSmartControl, false);
    frame->cbSmartControlClick(blank);
    Check(frame->cbLock, true);
    frame->cbLockClick(blank);
    Check(frame->cbCtrlAltDel, false);
    Check(frame->cbMonitor, true);
    ASSERT_TRUE(frame->cbWSLock->IsEnabled()) << "the lock function is there";
    Check(frame->cbWSLock, true);
    frame->spinWorkLength->SetValue(1);
    frame->spinBreakLength->SetValue(1);
    frame->btnApplyClick(blank);

    Tick(60);
    EXPECT_TRUE(frame->isResting);
    EXPECT_FALSE(frame->isWorking);
    EXPECT_NE(frame->restDlg, nullptr);

    Tick(60);
    EXPECT_FALSE(frame->isResting);
    EXPECT_TRUE(frame->isWorking);
    EXPECT_EQ(frame->restDlg, nullptr);
    EXPECT_EQ(frame->workTimeLeft, 59);

    // The settings reached the registry on Apply.
    int32_t locked = 0;
    ASSERT_TRUE(platform::ReadIntSetting("LockKeyboardAndMouse", locked));
    EXPECT_EQ(locked, 1);
}

// The monitor goes off half a second into the rest, with the program going on meanwhile; a rest
// that ends before leaves the monitor on.
TEST_F(RestWithWindowsBackend, MonitorGoesOffHalfASecondIntoTheRestUnlessItEndedFirst) {
    wxCommandEvent blank;
    for (bool endedFirst : {false, true}) {
        Check(frame->cbSmartControl, false);
        frame->cbSmartControlClick(blank);
        Check(frame->cbLock, false);
        frame->cbLockClick(blank);
        Check(frame->cbWSLock, false);
        Check(frame->cbMonitor, true);
        frame->spinWorkLength->SetValue(1);
        frame->spinBreakLength->SetValue(1);
        frame->btnApplyClick(blank);
        Tick(59);
        MonitorBroadcastWatch watch;
        ASSERT_TRUE(watch.Exists());

        const DWORD restStart = GetTickCount();
        Tick(1);
        ASSERT_TRUE(frame->isResting);
        EXPECT_LT(GetTickCount() - restStart, 200u) << "the rest's start does not wait";
        if (endedFirst) {
            TakeMessagesUntil(restStart + 200);
            frame->btnApplyClick(blank);
            EXPECT_FALSE(frame->isResting);
        }
        TakeMessagesUntil(restStart + 1500);
        std::vector<LPARAM> states;
        for (const MonitorBroadcastWatch::Seen& seen : MonitorBroadcastWatch::seen)
            states.push_back(seen.state);
        if (endedFirst) {
            EXPECT_EQ(states, std::vector<LPARAM>{-1}) << "only the end's monitor-on";
        } else {
            ASSERT_EQ(states, std::vector<LPARAM>{2});
            const DWORD after = MonitorBroadcastWatch::seen[0].tick - restStart;
            EXPECT_GE(after, 450u);
            EXPECT_LT(after, 700u);
        }
    }
}

} // namespace
