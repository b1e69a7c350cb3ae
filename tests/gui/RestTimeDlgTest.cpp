// The rest window: its label and its layout.
#include "RestTimeDlg.h"
#include "support/FrameFixture.h"

#include <wx/button.h>
#include <wx/stattext.h>

namespace {

class RestTimeDlgTest : public FrameFixture {
protected:
    // Starts the frame before it creates the dialog, because the dialog needs a parent. Tests may
    // use the returned reference only while that frame lives.
    RestTimeDlg& RestWindow() {
        TaviFrm& f = StartFrame();
        // A child of the frame, so it goes with it at the end of the test.
        auto* rest = new RestTimeDlg(&f, 1, "Rest time", wxDefaultPosition, wxDefaultSize,
                                     wxCAPTION | wxSTAY_ON_TOP | wxDIALOG_NO_PARENT);
        rest->Show(true);
        return *rest;
    }
};

// Finds the label by its window name, so the string must match the name the dialog gives the
// control, letter for letter.
wxStaticText& TimeLabel(RestTimeDlg& dialog) {
    return *wxStaticCast(dialog.FindWindow("lableTime"), wxStaticText);
}

TEST_F(RestTimeDlgTest, NewWindowShowsZeroTimeAboveOtherWindowsWithoutCloseBox) {
    RestTimeDlg& dialog = RestWindow();
    EXPECT_EQ(TimeLabel(dialog).GetLabel(), "0:00:00");
    EXPECT_EQ(dialog.GetTitle(), "Rest time");
    EXPECT_TRUE(dialog.HasFlag(wxSTAY_ON_TOP));
    EXPECT_FALSE(dialog.HasFlag(wxCLOSE_BOX));
    EXPECT_FALSE(dialog.HasFlag(wxSYSTEM_MENU));
    EXPECT_EQ(wxStaticCast(dialog.FindWindow("WxStaticText1"), wxStaticText)->GetLabel(),
              "Consider to have a break for rest. Stay away from PC ");
    EXPECT_EQ(wxStaticCast(dialog.FindWindow("btnMonitorOff"), wxButton)->GetLabel(),
              "&monitor off");
}

TEST_F(RestTimeDlgTest, LabelFollowsTheTextAndNothingIsCut) {
    RestTimeDlg& dialog = RestWindow();
    wxStaticText& label = TimeLabel(dialog);
    // This is the width for seven characters, "0:00:00". The eight of "10:00:00" must widen the
    // label, and "0:09:59" must bring it back to exactly this width.
    int narrow = label.GetSize().x;
    dialog.SetLabelText("10:00:00");
    EXPECT_EQ(label.GetLabel(), "10:00:00");
    EXPECT_GT(label.GetSize().x, narrow);
    dialog.SetLabelText("0:09:59");
    EXPECT_EQ(label.GetLabel(), "0:09:59");
    EXPECT_EQ(label.GetSize().x, narrow);
    // Checked after the label has grown and shrunk again: each child must still lie within the
    // client area and be at least as wide as its content asks for.
    wxRect client = dialog.GetClientRect();
    for (wxWindow* child : dialog.GetChildren()) {
        EXPECT_TRUE(client.Contains(child->GetRect())) << child->GetName();
        EXPECT_GE(child->GetSize().x, child->GetBestSize().x) << child->GetName();
    }
}

TEST_F(RestTimeDlgTest, MonitorOffWaitsHalfASecondAndLeavesTheWindowOpen) {
    RestTimeDlg& dialog = RestWindow();
    // The second press shows that the button works again once its first delay has run out.
    for (int press = 0; press < 2; ++press) {
        wxCommandEvent click(wxEVT_BUTTON, dialog.FindWindow("btnMonitorOff")->GetId());
        // The event is handled before this call returns, so the delayed request is already
        // recorded at the next check.
        dialog.FindWindow("btnMonitorOff")->ProcessWindowEvent(click);
        EXPECT_EQ(Calls(), (std::vector<std::string>{"MonitorOffLater(500)"}));
        Calls().clear();
        // The fake lets the half second pass without waiting. The power call may appear only now,
        // not at the click.
        platform::fake::ElapseMonitorOffDelay();
        EXPECT_EQ(Calls(), (std::vector<std::string>{"MonitorPower(2)"}));
        Calls().clear();
    }
    EXPECT_TRUE(dialog.IsShown());
}

} // namespace
