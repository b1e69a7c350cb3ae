// The floor of the comparison: the least a break reminder can cost with this toolkit. A frame
// with 30 controls, a tray icon and a 1 s timer that writes two texts and the tray tooltip, and
// nothing else.
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/icon.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/taskbar.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

namespace {

// The inner block ends the memory DC before the copy, since a bitmap still selected into a DC may
// not be read reliably.
wxIcon SquareIcon() {
    wxBitmap bitmap(16, 16);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxRED_BRUSH);
        dc.Clear();
    }
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    return icon;
}

// Splits seconds into hours, minutes and seconds: 2639 gives 0 hours, 2639 / 60 = 43 minutes and
// 59 left over, so "0:43:59".
wxString TimeText(int seconds) {
    return wxString::Format("%d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

class BareFrame : public wxFrame {
public:
    BareFrame() : wxFrame(nullptr, wxID_ANY, "Bare toolkit program"), timer(this) {
        auto* panel = new wxPanel(this);
        auto* grid = new wxFlexGridSizer(4, 5, 5);
        // 30 controls: 8 labels, 2 time fields, 10 check boxes, 6 buttons, 3 spin controls and
        // a slider.
        for (int i = 0; i < 8; ++i)
            grid->Add(new wxStaticText(panel, wxID_ANY, wxString::Format("Label %d", i)));
        workField = new wxTextCtrl(panel, wxID_ANY, "0:00:00", wxDefaultPosition, wxDefaultSize,
                                   wxTE_READONLY);
        restField = new wxTextCtrl(panel, wxID_ANY, "0:00:00", wxDefaultPosition, wxDefaultSize,
                                   wxTE_READONLY);
        grid->Add(workField);
        grid->Add(restField);
        for (int i = 0; i < 10; ++i)
            grid->Add(new wxCheckBox(panel, wxID_ANY, wxString::Format("Option %d", i)));
        for (int i = 0; i < 6; ++i)
            grid->Add(new wxButton(panel, wxID_ANY, wxString::Format("Button %d", i)));
        for (int i = 0; i < 3; ++i)
            grid->Add(new wxSpinCtrl(panel, wxID_ANY, "10", wxDefaultPosition, wxDefaultSize,
                                     wxSP_ARROW_KEYS, 1, 90, 10));
        grid->Add(new wxSlider(panel, wxID_ANY, 0, 0, 50));
        panel->SetSizer(grid);
        auto* frameSizer = new wxBoxSizer(wxVERTICAL);
        frameSizer->Add(panel, 1, wxEXPAND | wxALL, 5);
        SetSizerAndFit(frameSizer);

        // Kept as a member because every tick hands the same picture to the tray again with a new
        // tooltip.
        icon = SquareIcon();
        trayIcon.SetIcon(icon, "Bare toolkit program");
        // The timer was given this frame as its owner, so its events arrive here; the handler is
        // bound before the first one can come.
        Bind(wxEVT_TIMER, &BareFrame::OnTick, this);
        timer.Start(1000);
    }

    ~BareFrame() override { trayIcon.RemoveIcon(); }

private:
    void OnTick(wxTimerEvent&) {
        ++elapsed;
        // After 61 ticks this shows 2700 - 61 = 2639 s, "0:43:59", and the field below "0:01:01".
        workField->SetValue(TimeText(45 * 60 - elapsed));
        // Runs up to "0:09:59" and starts again from zero at every 600th tick.
        restField->SetValue(TimeText(elapsed % 600));
        // Whole minutes gone are subtracted, so the tooltip says 45 up to tick 59 and 44 from tick
        // 60.
        trayIcon.SetIcon(icon, wxString::Format("%d minute(s) remaining", 45 - elapsed / 60));
    }

    wxTextCtrl* workField = nullptr;
    wxTextCtrl* restField = nullptr;
    wxTaskBarIcon trayIcon;
    wxIcon icon;
    wxTimer timer;
    // Counts timer events, not clock time: a late tick delays all three texts.
    int elapsed = 0;
};

class BareApp : public wxApp {
public:
    // No pointer to the frame is kept, as a wxFrame destroys itself when closed. Returning true
    // lets the main loop start.
    bool OnInit() override {
        (new BareFrame())->Show(true);
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP(BareApp);
