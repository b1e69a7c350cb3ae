// The on-screen timer and the main window's controls for it, with the recording window.
#include "myOSD.h"
#include "support/FrameFixture.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/colordlg.h>
#include <wx/slider.h>
#ifdef __WXGTK__
#include <gtk/gtk.h>
#else
#include <windows.h>
#endif

namespace {

#ifdef __WXMSW__
// The system's colour dialog runs a message loop of its own, in which the toolkit's deferred
// calls wait; a system timer reaches it there and presses its OK or Cancel button.
int colourDialogAnswer = IDCANCEL;

void CALLBACK AnswerColourDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = GetActiveWindow();
    if (dialog == nullptr || GetDlgItem(dialog, IDOK) == nullptr)
        return;
    KillTimer(nullptr, timer);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(colourDialogAnswer, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, colourDialogAnswer)));
}
#endif

using Strings = std::vector<std::string>;

class OsdSettingsTest : public FrameFixture {
protected:
    // A started frame, the timer off as at a first start.
    TaviFrm& Start() { return StartFrame(); }

    static void SetChecked(wxCheckBox* box, bool checked, TaviFrm& f,
                           void (TaviFrm::*handler)(wxCommandEvent&)) {
        box->SetValue(checked);
        Click(handler, f);
    }

    static void MoveSlider(TaviFrm& f, int value) {
        f.slTransparency->SetValue(value);
        wxScrollEvent blank;
        f.slTransparencyScrollEnd(blank);
    }

    // Opens a colour button's dialog, in which the user picks the colour and presses OK, or
    // cancels it.
    static void ChooseColour(TaviFrm& f, void (TaviFrm::*handler)(wxCommandEvent&),
                             const wxColour& colour, bool ok) {
        f.colourDialog->GetColourData().SetColour(colour);
        // The ticks are the test's: the frame's own timer would tick in the dialog's loop, which
        // may run for seconds on a slow system.
        f.timerUpdateControls->Stop();
#ifdef __WXGTK__
        wxColourDialog* dialog = f.colourDialog;
        f.CallAfter([dialog, ok] {
            gtk_dialog_response(GTK_DIALOG(dialog->GetHandle()),
                                ok ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
        });
#else
        colourDialogAnswer = ok ? IDOK : IDCANCEL;
        SetTimer(nullptr, 0, 50, AnswerColourDialog);
#endif
        Click(handler, f);
    }

    bool Called(const std::string& call) {
        return std::find(Calls().begin(), Calls().end(), call) != Calls().end();
    }
};

TEST_F(OsdSettingsTest, CheckBoxShowsTheTimerInTheButtonsColoursAndRemovesIt) {
    TaviFrm& f = Start();
    f.btnFontColor->SetBackgroundColour(wxColour(10, 20, 30));
    f.btnBGColor->SetBackgroundColour(wxColour(200, 100, 0));
    f.workTimeText = "0:12:34";

    SetChecked(f.cbOSD, true, f, &TaviFrm::cbOSDClick);
    ASSERT_NE(f.osd, nullptr);
    EXPECT_EQ(Calls(), (Strings{"OsdCreate(1130,944,100,30)", "OsdShow(1)",
                                "OsdPaint(0:12:34|1E140A|0064C8)"}));

    Calls().clear();
    Tick();
    EXPECT_EQ(Calls(), Strings{"OsdPaint(" + f.workTimeText.ToStdString() + "|1E140A|0064C8)"});

    // Checked again while it is there: the same window, set up again.
    Calls().clear();
    Click(&TaviFrm::cbOSDClick, f);
    EXPECT_FALSE(Called("OsdCreate(1130,944,100,30)"));
    EXPECT_TRUE(Called("OsdShow(1)"));

    Calls().clear();
    SetChecked(f.cbOSD, false, f, &TaviFrm::cbOSDClick);
    EXPECT_EQ(f.osd, nullptr);
    EXPECT_EQ(Calls(), Strings{"OsdDestroy()"});
    Tick();
    EXPECT_EQ(Calls(), Strings{"OsdDestroy()"});

    // Off and on again: a new window in the colours the buttons hold.
    Calls().clear();
    f.workTimeText = "0:05:00";
    SetChecked(f.cbOSD, true, f, &TaviFrm::cbOSDClick);
    EXPECT_EQ(Calls(), (Strings{"OsdCreate(1130,944,100,30)", "OsdShow(1)",
                                "OsdPaint(0:05:00|1E140A|0064C8)"}));
}

TEST_F(OsdSettingsTest, TimerKeepsItsOwnCopyOfTheText) {
    TaviFrm& f = Start();
    SetChecked(f.cbOSD, true, f, &TaviFrm::cbOSDClick);
    Tick();
    std::string shown = f.workTimeText.ToStdString();
    // The frame's string changes and its old buffer goes; the timer still paints its text.
    f.workTimeText = wxString(200, 'x');
    Calls().clear();
    f.osd->Update();
    EXPECT_EQ(Calls(), Strings{"OsdPaint(" + shown + "|00FFFF|FF0000)"});
}

TEST_F(OsdSettingsTest, TransparencySwitchAndSlider) {
    TaviFrm& f = Start();
    f.cbTransparent->SetValue(true);
    f.slTransparency->SetValue(25);
    SetChecked(f.cbOSD, true, f, &TaviFrm::cbOSDClick);
    const std::string paint = "OsdPaint(0:00:00|00FFFF|FF0000)";
    EXPECT_EQ(Calls(), (Strings{"OsdCreate(1130,944,100,30)", "OsdShow(1)", paint, "OsdLayered(1)",
                                "OsdOpacity(127)", paint}));

    // The level follows the end of each slider move: value times two, as an opacity byte.
    struct Move {
        int value;
        std::string opacity;
    };
    for (Move move : {Move{50, "OsdOpacity(255)"}, Move{35, "OsdOpacity(178)"},
                      Move{1, "OsdOpacity(5)"}, Move{0, "OsdOpacity(0)"}}) {
        Calls().clear();
        MoveSlider(f, move.value);
        EXPECT_EQ(Calls(), (Strings{move.opacity, paint})) << "slider at " << move.value;
    }

    // Cleared: opaque at once, and the slider does nothing until the switch is on again.
    Calls().clear();
    SetChecked(f.cbTransparent, false, f, &TaviFrm::cbTransparentClick);
    EXPECT_EQ(Calls(), Strings{"OsdLayered(0)"});
    Calls().clear();
    MoveSlider(f, 35);
    EXPECT_EQ(Calls(), Strings{});
    SetChecked(f.cbTransparent, true, f, &TaviFrm::cbTransparentClick);
    EXPECT_EQ(Calls(), (Strings{"OsdLayered(1)", "OsdOpacity(178)", paint}));
}

TEST_F(OsdSettingsTest, TransparencyControlsWithoutTimerChangeNothing) {
    TaviFrm& f = Start();
    SetChecked(f.cbTransparent, true, f, &TaviFrm::cbTransparentClick);
    MoveSlider(f, 10);
    EXPECT_EQ(f.osd, nullptr);
    EXPECT_EQ(Calls(), Strings{});
}

TEST_F(OsdSettingsTest, SystemWithoutSeeThroughWindowsKeepsTheTimerOpaque) {
    platform::fake::Set().layeredWindowsAvailable = false;
    TaviFrm& f = Start();
    f.cbTransparent->SetValue(true);
    f.slTransparency->SetValue(25);
    SetChecked(f.cbOSD, true, f, &TaviFrm::cbOSDClick);
    ASSERT_NE(f.osd, nullptr);
    MoveSlider(f, 40);
    EXPECT_EQ(Calls(), (Strings{"OsdCreate(1130,944,100,30)", "OsdShow(1)",
                                "OsdPaint(0:00:00|00FFFF|FF0000)"}));
    EXPECT_FALSE(f.osd->EnableTransparency(true));
    EXPECT_FALSE(f.osd->SetTransparency(50));
}

TEST_F(OsdSettingsTest, ColourButtonsRecolourTheButtonAndTheTimer) {
    TaviFrm& f = Start();
    SetChecked(f.cbOSD, true, f, &TaviFrm::cbOSDClick);
    // A screen reader reads the colours the buttons hold, by name where they have one.
    const auto spokenName = [](wxWindow* button) {
        return platform::fake::Accessible(*button).name;
    };
    EXPECT_EQ(spokenName(f.btnFontColor), "Font color: yellow");

    Calls().clear();
    ChooseColour(f, &TaviFrm::btnFontColorClick, wxColour(255, 0, 128), true);
    EXPECT_EQ(f.btnFontColor->GetBackgroundColour(), wxColour(255, 0, 128));
    EXPECT_EQ(Calls(), Strings{"OsdPaint(0:00:00|8000FF|FF0000)"});

    Calls().clear();
    ChooseColour(f, &TaviFrm::btnBGColorClick, wxColour(0, 64, 0), true);
    EXPECT_EQ(f.btnBGColor->GetBackgroundColour(), wxColour(0, 64, 0));
    EXPECT_EQ(Calls(), Strings{"OsdPaint(0:00:00|8000FF|004000)"});
    EXPECT_EQ(spokenName(f.btnFontColor), "Font color: red 255, green 0, blue 128");
    EXPECT_EQ(spokenName(f.btnBGColor), "BG color: red 0, green 64, blue 0");
    // The dialog opens next on the colour last accepted in it.
    EXPECT_EQ(f.colourDialog->GetColourData().GetColour(), wxColour(0, 64, 0));
}

TEST_F(OsdSettingsTest, CancelledColourDialogChangesNothing) {
    TaviFrm& f = Start();
    SetChecked(f.cbOSD, true, f, &TaviFrm::cbOSDClick);
    Calls().clear();
    ChooseColour(f, &TaviFrm::btnBGColorClick, wxColour(1, 2, 3), false);
    EXPECT_EQ(f.btnBGColor->GetBackgroundColour(), wxColour(0, 0, 255));
    EXPECT_EQ(Calls(), Strings{});
}

TEST_F(OsdSettingsTest, ColourChosenWhileTheTimerIsOffShowsWhenItIsTurnedOn) {
    TaviFrm& f = Start();
    ChooseColour(f, &TaviFrm::btnFontColorClick, wxColour(0, 255, 0), true);
    EXPECT_EQ(Calls(), Strings{});
    SetChecked(f.cbOSD, true, f, &TaviFrm::cbOSDClick);
    EXPECT_EQ(Calls().back(), "OsdPaint(0:00:00|00FF00|FF0000)");
}

// TimerOSD's own rules, seen through the window it paints.
class TimerOsdTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::fake::Reset();
        TimerOSD(nullptr).SetColor(0x0000FFFF, 0);
        TimerOSD(nullptr).SetColor(0x00FF0000, 1);
        Calls().clear();
    }
    std::vector<std::string>& Calls() { return platform::fake::Calls(); }
};

TEST_F(TimerOsdTest, StandsFiftyPixelsInFromTheCornerOfTheScreen) {
    platform::fake::Set().screenWidth = 1920;
    platform::fake::Set().screenHeight = 1080;
    TimerOSD osd(nullptr);
    EXPECT_EQ(Calls().front(), "OsdCreate(1770,1000,100,30)");
}

TEST_F(TimerOsdTest, ColourSelectorOtherThanZeroOrOneOnlyRepaints) {
    TimerOSD osd(nullptr);
    osd.Show(true);
    Calls().clear();
    osd.SetColor(0x00123456, 2);
    osd.SetColor(0x00123456, -1);
    EXPECT_EQ(Calls(),
              (Strings{"OsdPaint(0:00:00|00FFFF|FF0000)", "OsdPaint(0:00:00|00FFFF|FF0000)"}));
}

TEST_F(TimerOsdTest, TextShowsAtTheNextPaintAndEachNewTimerStartsAtZero) {
    auto osd = std::make_unique<TimerOSD>(nullptr);
    osd->Show(true);
    osd->SetColor(0x00000000, 0);
    osd->SetText("1:02:03");
    Calls().clear();
    osd->Update();
    EXPECT_EQ(Calls(), Strings{"OsdPaint(1:02:03|000000|FF0000)"});
    osd.reset();

    TimerOSD second(nullptr);
    Calls().clear();
    second.Show(true);
    EXPECT_EQ(Calls(), (Strings{"OsdShow(1)", "OsdPaint(0:00:00|000000|FF0000)"}));
}

TEST_F(TimerOsdTest, TransparencyLevels) {
    TimerOSD osd(nullptr);
    EXPECT_TRUE(osd.EnableTransparency(false)); // not see-through yet: nothing to change
    EXPECT_EQ(Calls(), Strings{"OsdCreate(1130,944,100,30)"});
    EXPECT_TRUE(osd.EnableTransparency(true));
    Calls().clear();
    for (short percent : {0, 2, 50, 70, 100, 150, -5})
        EXPECT_TRUE(osd.SetTransparency(percent));
    EXPECT_EQ(Calls(),
              (Strings{"OsdOpacity(0)", "OsdOpacity(5)", "OsdOpacity(127)", "OsdOpacity(178)",
                       "OsdOpacity(255)", "OsdOpacity(255)", "OsdOpacity(0)"}));
}

TEST_F(TimerOsdTest, WindowThatCouldNotBeMadeOrWasClosedMakesCallsHarmless) {
    platform::fake::Set().osdWindowCreated = false;
    {
        TimerOSD osd(nullptr);
        osd.Show(true);
        osd.SetText("0:00:01");
        osd.SetColor(0, 1);
        osd.Update();
        EXPECT_FALSE(osd.EnableTransparency(true));
        EXPECT_FALSE(osd.SetTransparency(50));
    }
    EXPECT_EQ(Calls(), Strings{});

    platform::fake::Set().osdWindowCreated = true;
    TimerOSD osd(nullptr);
    osd.Show(true);
    platform::fake::CloseOsdWindow();
    Calls().clear();
    osd.Show(true);
    osd.SetColor(0, 1);
    osd.EnableTransparency(true);
    osd.SetTransparency(50);
    osd.Update();
    EXPECT_EQ(Calls(), Strings{});
}

} // namespace
