// Settings through the real main window: what start-up makes of the stored values, and what the
// window writes back at "Apply" and at the end of the program.
#include "platform/Platform.h"
#include "support/FrameFixture.h"
#include "support/SettingsFiles.h"

#include <functional>
#include <map>
#include <unistd.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

namespace {

using ControlReader = std::function<int(const TaviFrm&)>;

// The reader captures a pointer to member and is given the frame at the call, so one reader serves
// frame after frame. A ticked box reads as 1 whatever non-zero number was stored.
ControlReader Box(wxCheckBox* TaviFrm::*box) {
    return [box](const TaviFrm& f) { return (f.*box)->GetValue() ? 1 : 0; };
}

ControlReader Colour(wxButton* TaviFrm::*button, unsigned char (wxColour::*component)() const) {
    return [button, component](const TaviFrm& f) {
        return static_cast<int>(((f.*button)->GetBackgroundColour().*component)());
    };
}

// Every stored value with the control that holds it, as the control reports it.
const std::map<std::string, ControlReader>& Controls() {
    // Built at the first call and kept for the whole run; it can outlive the frames because its
    // readers hold none. Its keys must agree with those in FirstRunValues, since the two maps are
    // compared whole.
    static const std::map<std::string, ControlReader> controls = {
        {"MinimizeOnRun", Box(&TaviFrm::cbMinimize)},
        {"NotifyBeforeRest", Box(&TaviFrm::cbNotify)},
        {"BreakLength", [](const TaviFrm& f) { return f.spinBreakLength->GetValue(); }},
        {"WorkLength", [](const TaviFrm& f) { return f.spinWorkLength->GetValue(); }},
        {"SmartTimeControl", Box(&TaviFrm::cbSmartControl)},
        {"TurnOffMonitor", Box(&TaviFrm::cbMonitor)},
        {"LockKeyboardAndMouse", Box(&TaviFrm::cbLock)},
        {"AllowUnlock", Box(&TaviFrm::cbCtrlAltDel)},
        {"MoreMinutesDialog", Box(&TaviFrm::cbMoreMinutes)},
        {"LockWorkstation", Box(&TaviFrm::cbWSLock)},
        {"OSD", Box(&TaviFrm::cbOSD)},
        {"OSDFgColorR", Colour(&TaviFrm::btnFontColor, &wxColour::Red)},
        {"OSDFgColorG", Colour(&TaviFrm::btnFontColor, &wxColour::Green)},
        {"OSDFgColorB", Colour(&TaviFrm::btnFontColor, &wxColour::Blue)},
        {"OSDBgColorR", Colour(&TaviFrm::btnBGColor, &wxColour::Red)},
        {"OSDBgColorG", Colour(&TaviFrm::btnBGColor, &wxColour::Green)},
        {"OSDBgColorB", Colour(&TaviFrm::btnBGColor, &wxColour::Blue)},
        {"OSDTransparecyLevel", [](const TaviFrm& f) { return f.slTransparency->GetValue(); }},
        {"OSDTransparent", Box(&TaviFrm::cbTransparent)},
        {"WaitWhileBusy", Box(&TaviFrm::cbWaitWhileBusy)},
    };
    return controls;
}

// What a first run shows. Smart time control stays on only where the activity tracker starts.
std::map<std::string, int> FirstRunValues(const TaviFrm& f) {
    // The tracker is looked up in the frame under test, so the map has to be built anew after each
    // StartFrame and cannot be a constant.
    return {{"MinimizeOnRun", 0},
            {"NotifyBeforeRest", 1},
            {"BreakLength", 10},
            {"WorkLength", 45},
            {"SmartTimeControl", f.idleTracker != nullptr ? 1 : 0},
            {"TurnOffMonitor", 1},
            {"LockKeyboardAndMouse", 0},
            {"AllowUnlock", 1},
            {"MoreMinutesDialog", 0},
            {"LockWorkstation", 0},
            {"OSD", 0},
            {"OSDFgColorR", 255},
            {"OSDFgColorG", 255},
            {"OSDFgColorB", 0},
            {"OSDBgColorR", 0},
            {"OSDBgColorG", 0},
            {"OSDBgColorB", 255},
            {"OSDTransparecyLevel", 25},
            {"OSDTransparent", 0},
            {"WaitWhileBusy", 1}};
}

std::map<std::string, int> ControlValues(const TaviFrm& f) {
    std::map<std::string, int> values;
    for (const auto& [name, read] : Controls())
        values[name] = read(f);
    return values;
}

class SettingsTest : public FrameFixture {
protected:
    std::string FilePath() const { return SettingsFilePath(scratch); }

    // A stored value as the store reads it now; "missing" when there is none.
    std::string Stored(const std::string& name) {
        // The answer is text so that an absent value cannot pass for a stored 0.
        int32_t value = 0;
        return platform::ReadIntSetting(name, value) ? std::to_string(value) : "missing";
    }

    void ExpectControls(const std::map<std::string, int>& expected) {
        // A name found in just one of the two maps fails the comparison as a wrong value does. The
        // fixture's current frame is read, so StartFrame must have run.
        EXPECT_EQ(ControlValues(*frame), expected);
    }
};

TEST_F(SettingsTest, FirstRunShowsTheDefaultsAndWritesNothing) {
    TaviFrm& f = StartFrame();
    ExpectControls(FirstRunValues(f));
    EXPECT_TRUE(f.cbTimerEnabled->GetValue());
    EXPECT_FALSE(f.cbCtrlAltDel->IsEnabled()); // the lock is clear
    EXPECT_TRUE(f.isWorking);
    // Starting a period already takes one second off: 45 * 60 = 2700, less 1, leaves 2699 before
    // the first tick.
    EXPECT_EQ(f.workTimeLeft, 45 * 60 - 1);
    EXPECT_EQ(f.osd, nullptr);
    EXPECT_TRUE(f.IsShown());
    EXPECT_FALSE(FileExists(FilePath()));
}

TEST_F(SettingsTest, StoredWorkLengthStartsTheFirstPeriod) {
    WriteSettingsFile(scratch, "WorkLength=20\n");
    TaviFrm& f = StartFrame();
    EXPECT_EQ(f.workTimeLeft, 1199);
    Tick();
    // A tick shows the count before lowering it: 1199 seconds read as 19 minutes and 59 seconds,
    // while the count itself moves on to 1198.
    EXPECT_EQ(f.editRemainingTime->GetValue(), "0:19:59");
}

// Each stored text, what its control shows after start-up, and what the end of the program
// writes back.
TEST_F(SettingsTest, StoredValuesAreTakenAsTheControlsAllowAndSavedAsShown) {
    struct Case {
        const char* name;
        const char* stored;
        int shown;
        int saved;
    };
    // Lengths and transparency go to the nearest end of the control's range: 500 gives 90, -4
    // gives 1, 80 gives 50. Colours keep their low byte instead: 300 - 256 = 44, and -1 gives 255.
    // Check boxes take a non-zero number as on, down to -2147483648, the lowest 32-bit value. Text
    // that merely begins as a number is refused whole, so "12abc" gives the default 10 and not 12.
    const Case cases[] = {
        {"WorkLength", "90", 90, 90},
        {"WorkLength", "500", 90, 90},
        {"WorkLength", "0", 1, 1},
        {"BreakLength", "31", 30, 30},
        {"BreakLength", "-4", 1, 1},
        {"OSDFgColorR", "256", 0, 0},
        {"OSDBgColorG", "300", 44, 44},
        {"OSDBgColorB", "-1", 255, 255},
        {"OSDTransparecyLevel", "80", 50, 50},
        {"OSDTransparecyLevel", "-3", 0, 0},
        {"TurnOffMonitor", "0", 0, 0},
        {"LockKeyboardAndMouse", "2", 1, 1},
        {"AllowUnlock", "-1", 1, 1},
        {"MoreMinutesDialog", "7", 1, 1},
        {"OSDTransparent", "-2147483648", 1, 1},
        {"OSD", "3", 1, 1},
        {"WaitWhileBusy", "0", 0, 0},
        {"WaitWhileBusy", "-7", 1, 1},
        // Not a whole signed 32-bit number: the default.
        {"WorkLength", "2147483648", 45, 45},
        {"WorkLength", "-2147483649", 45, 45},
        {"BreakLength", "1.5", 10, 10},
        {"BreakLength", "12abc", 10, 10},
        {"OSDBgColorB", "", 255, 255},
        {"OSD", "0x1", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.stored);
        // The place in the loop matters: the end of the previous frame wrote to the file and the
        // coming start reads it, so the text of this case has to go in between the two.
        WriteSettingsFile(scratch, std::string(c.name) + "=" + c.stored + "\n");
        StartFrame();
        EXPECT_EQ(Controls().at(c.name)(*frame), c.shown);
        DestroyFrame();
        // Read after DestroyFrame, since that is what saves. A stored text outside the range does
        // not survive the run: WorkLength=500 becomes 90 in the file.
        EXPECT_EQ(Stored(c.name), std::to_string(c.saved));
    }
}

TEST_F(SettingsTest, OneDamagedValueLeavesTheOthersLoading) {
    WriteSettingsFile(scratch, "WorkLength=forty\nBreakLength=7\nOSDFgColorR=12\n");
    TaviFrm& f = StartFrame();
    EXPECT_EQ(f.spinWorkLength->GetValue(), 45);
    EXPECT_EQ(f.spinBreakLength->GetValue(), 7);
    EXPECT_EQ(f.btnFontColor->GetBackgroundColour().Red(), 12);
}

TEST_F(SettingsTest, StoredLockEnablesTheUnlockOption) {
    // Both values differ from a first run, where the lock is clear and the option is ticked but
    // disabled. Whether the option is enabled follows the lock; its tick follows its own stored
    // value.
    WriteSettingsFile(scratch, "LockKeyboardAndMouse=1\nAllowUnlock=0\n");
    TaviFrm& f = StartFrame();
    EXPECT_TRUE(f.cbCtrlAltDel->IsEnabled());
    EXPECT_FALSE(f.cbCtrlAltDel->GetValue());
}

TEST_F(SettingsTest, ApplySavesAtOnceAndQuitSavesWhatIsNotApplied) {
    TaviFrm& f = StartFrame();
    f.spinWorkLength->SetValue(33);
    Click(&TaviFrm::btnApplyClick, f);
    EXPECT_EQ(Stored("WorkLength"), "33");
    // "Apply" saves untouched controls too, so the default 25 is now in the file. That is also why
    // the break length below reads "10" and not "missing".
    EXPECT_EQ(Stored("OSDTransparecyLevel"), "25");

    f.spinBreakLength->SetValue(17); // no Apply
    EXPECT_EQ(Stored("BreakLength"), "10");
    DestroyFrame();
    EXPECT_EQ(Stored("BreakLength"), "17");
    StartFrame();
    EXPECT_EQ(frame->spinBreakLength->GetValue(), 17);
    EXPECT_EQ(frame->spinWorkLength->GetValue(), 33);
}

// At the end of a Windows session the toolkit closes the window (which only hides it) and the
// system ends the process.
TEST_F(SettingsTest, TheEndOfTheSessionSavesWhatIsNotApplied) {
    TaviFrm& f = StartFrame();
    f.spinBreakLength->SetValue(17); // no Apply
    // wxWidgets sends this event to the application object and not to a window. The frame is still
    // alive at the check, so the 17 in the file comes from handling this event and not from
    // destroying the frame.
    wxCloseEvent endSession(wxEVT_END_SESSION);
    endSession.SetCanVeto(false);
    wxTheApp->ProcessEvent(endSession);
    EXPECT_EQ(Stored("BreakLength"), "17");
}

TEST_F(SettingsTest, ASaveAndAFreshStartShowTheSameControls) {
    TaviFrm& f = StartFrame();
    f.cbNotify->SetValue(false);
    f.spinBreakLength->SetValue(3);
    f.spinWorkLength->SetValue(88);
    f.cbSmartControl->SetValue(false);
    Click(&TaviFrm::cbSmartControlClick, f);
    f.cbMonitor->SetValue(false);
    f.cbLock->SetValue(true);
    Click(&TaviFrm::cbLockClick, f);
    f.cbCtrlAltDel->SetValue(false);
    f.cbMoreMinutes->SetValue(true);
    f.cbWSLock->SetValue(true);
    f.cbOSD->SetValue(true);
    Click(&TaviFrm::cbOSDClick, f);
    // The three channels differ from one another and from the first-run colours, so a swapped
    // channel or a fall back to the defaults would show.
    f.btnFontColor->SetBackgroundColour(wxColour(1, 2, 3));
    f.btnBGColor->SetBackgroundColour(wxColour(250, 128, 7));
    f.slTransparency->SetValue(41);
    f.cbTransparent->SetValue(true);
    Click(&TaviFrm::btnApplyClick, f);
    std::map<std::string, int> before = ControlValues(f);
    // The timer switch is not among the stored values: turned off here, it must be on again after
    // the next start, with a full period of 88 * 60 - 1 = 5279 seconds.
    f.cbTimerEnabled->SetValue(false);
    Click(&TaviFrm::cbTimerEnabledClick, f);
    DestroyFrame();

    TaviFrm& again = StartFrame();
    ExpectControls(before);
    EXPECT_TRUE(again.cbTimerEnabled->GetValue());
    EXPECT_TRUE(again.isWorking);
    EXPECT_EQ(again.workTimeLeft, 88 * 60 - 1);
    EXPECT_TRUE(again.cbCtrlAltDel->IsEnabled());
    EXPECT_NE(again.osd, nullptr);
}

TEST_F(SettingsTest, MinimizeOnRunStartsHiddenAndCounting) {
    WriteSettingsFile(scratch, "MinimizeOnRun=1\nOSD=1\n");
    TaviFrm& f = StartFrame();
    EXPECT_FALSE(f.IsShown());
    EXPECT_TRUE(f.isWorking);
    EXPECT_TRUE(f.cbMinimize->GetValue());
    EXPECT_NE(f.osd, nullptr);
    Tick();
    // One second went at the start and one at this tick, so a hidden window counts like a shown
    // one.
    EXPECT_EQ(f.workTimeLeft, 45 * 60 - 2);
}

// Files that are no settings file at all: start-up as on a first run, and no crash at the end.
TEST_F(SettingsTest, DamagedFilesStartWithTheDefaults) {
    std::string binary;
    // 7919 is odd, so each run of 256 bytes holds every byte value once, zero bytes and line ends
    // included, and the data is the same whenever the test runs.
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 7919) % 256);
    binary += "\nWorkLength=20\n";
    std::string huge;
    // The lines are valid here, so size alone sets this file apart: the defaults 45 and 10 are
    // expected, not 20 and 5.
    while (huge.size() < 10 * 1024 * 1024)
        huge += "WorkLength=20\nBreakLength=5\n";
    const std::pair<const char*, std::string> cases[] = {
        {"binary", binary},
        {"10 MB", huge},
        {"truncated", "WorkLen"},
        {"empty", ""},
        {"only a group", "[WorkLength]\nWorkLength=20\n"},
    };
    for (const auto& [description, bytes] : cases) {
        SCOPED_TRACE(description);
        WriteSettingsFile(scratch, bytes);
        TaviFrm& f = StartFrame();
        ExpectControls(FirstRunValues(f));
        DestroyFrame();
    }
}

TEST_F(SettingsTest, ADirectoryInPlaceOfTheFileGivesDefaultsAndStaysAsItIs) {
    // The result is not checked because the folder may exist already; if it could not be made, the
    // next mkdir fails and its ASSERT stops the test.
    mkdir(SettingsFolder(scratch).c_str(), 0700);
    ASSERT_EQ(mkdir(FilePath().c_str(), 0700), 0);
    TaviFrm& f = StartFrame();
    ExpectControls(FirstRunValues(f));
    // Gives both ways of saving, "Apply" and the end of the program, something to write; neither
    // may put a file in the directory's place.
    f.spinWorkLength->SetValue(12);
    Click(&TaviFrm::btnApplyClick, f);
    DestroyFrame();
    struct stat info {};
    ASSERT_EQ(stat(FilePath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

} // namespace
