#include "AboutDlg.h"

#include "platform/Platform.h"
#include "TabOrder.h"
#include "TextScale.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/hyperlink.h>
#include <wx/icon.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
const int ID_STATICBITMAP = 1001;
const int ID_BTNOK = 1003;
const int ID_WXSTATICTEXT1 = 1004;
const int ID_WXSTATICTEXT2 = 1005;
const int ID_WXSTATICTEXT3 = 1006;
const int ID_WXHYPERLINKCTRL1 = 1007;
const int ID_WXMEMO1 = 1009;
const int ID_WXSTATICTEXT4 = 1010;
const int ID_WXHYPERLINKCTRL2 = 1011;
const int ID_LBVERSION = 1012;

const char* const kCopyright = "Copyright (c) 2026 The Pausewell developers";
const char* const kHomePage = "https://pausewell.example.org/";
const char* const kMailAddress = "mailto:developers@pausewell.example.org";

wxFont LinkFont() {
    return FontFollowingDesktop(8, wxFONTWEIGHT_NORMAL, true);
}

wxFont TitleFont() {
    return FontFollowingDesktop(10, wxFONTWEIGHT_BOLD);
}
} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(AboutDlg, wxDialog)
    EVT_CLOSE(AboutDlg::OnClose)
    EVT_BUTTON(ID_BTNOK, AboutDlg::btnOKClick)
wxEND_EVENT_TABLE()
// clang-format on

AboutDlg::AboutDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                   const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style) {
    CreateGUIControls();

    wxIcon mainIcon = platform::LoadIconResource("ICON_MAIN");
    // A picture takes neither clicks nor the focus; left enabled, as GTK would grey it
    // otherwise.
    icon = new wxStaticBitmap(this, ID_STATICBITMAP, mainIcon, wxDefaultPosition,
                              FromDIP(wxSize(32, 32)), 0, "staticBitmap");
    SetIcon(mainIcon);

    // The license lies beside the program file, wherever the program was started from.
    wxString folder;
    std::string programFile = platform::ProgramFilePath();
    if (!programFile.empty())
        folder = wxFileName(wxString::FromUTF8(programFile))
                     .GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
    WxMemo1->LoadFile(folder + "license.txt");

    if (std::optional<std::string> version = platform::ProgramFileVersion())
        lbVersion->SetLabel(wxString::FromUTF8(*version));

    LayOutControls();
}

void AboutDlg::CreateGUIControls() {
    SetTitle(_("About"));
    SetIcon(wxNullIcon);

    lbVersion = new wxStaticText(this, ID_LBVERSION, "0.0.0.0", wxDefaultPosition, wxDefaultSize,
                                 0, "lbVersion");
    lbVersion->SetFont(TitleFont());
    // The system's own links, in the theme's link colours, readable in dark and high-contrast
    // themes too, with a focus ring and opened by Return.
    WxHyperLinkCtrl2 = new wxHyperlinkCtrl(
        this, ID_WXHYPERLINKCTRL2, kHomePage, kHomePage, wxDefaultPosition, wxDefaultSize,
        wxNO_BORDER | wxHL_CONTEXTMENU | wxHL_ALIGN_LEFT, "WxHyperLinkCtrl2");
    WxHyperLinkCtrl2->SetFont(LinkFont());
    WxStaticText4 = new wxStaticText(this, ID_WXSTATICTEXT4, _("Homepage:"), wxDefaultPosition,
                                     wxDefaultSize, 0, "WxStaticText4");
    WxMemo1 = new wxTextCtrl(this, ID_WXMEMO1, "", wxDefaultPosition, wxDefaultSize,
                             wxVSCROLL | wxHSCROLL | wxTE_AUTO_URL | wxTE_MULTILINE |
                                 wxTE_READONLY | wxTE_WORDWRAP,
                             wxDefaultValidator, "WxMemo1");
    // As many lines of the license show as the box was drawn for, whatever the text's size.
    WxMemo1->SetMinSize(SizeFollowingText(*WxMemo1, wxSize(391, 192)));
    platform::SetAccessibleName(*WxMemo1, _("License").ToStdString(wxConvUTF8));
    WxMemo1->SetFocus();
    WxMemo1->SetInsertionPointEnd();
    WxHyperLinkCtrl1 = new wxHyperlinkCtrl(
        this, ID_WXHYPERLINKCTRL1, kMailAddress, kMailAddress, wxDefaultPosition, wxDefaultSize,
        wxNO_BORDER | wxHL_CONTEXTMENU | wxHL_ALIGN_LEFT, "WxHyperLinkCtrl1");
    WxHyperLinkCtrl1->SetFont(LinkFont());
    WxStaticText3 = new wxStaticText(this, ID_WXSTATICTEXT3, kCopyright, wxDefaultPosition,
                                     wxDefaultSize, 0, "WxStaticText3");
    WxStaticText2 = new wxStaticText(
        this, ID_WXSTATICTEXT2,
        _("Helps you to keep with your schedule of breaks by displaying notification and blocking "
          "PC if necessary"),
        wxDefaultPosition, wxDefaultSize, 0, "WxStaticText2");
    WxStaticText1 = new wxStaticText(this, ID_WXSTATICTEXT1, "Pausewell", wxDefaultPosition,
                                     wxDefaultSize, 0, "WxStaticText1");
    WxStaticText1->SetFont(TitleFont());
    btnOK = new wxButton(this, ID_BTNOK, _("&Close"), wxDefaultPosition, wxDefaultSize, 0,
                         wxDefaultValidator, "btnOK");
    // Return and Escape press "Close": the dialog has no button with the toolkit's own cancel or
    // OK id.
    btnOK->SetDefault();
    SetEscapeId(ID_BTNOK);
    platform::SetAccessibleRole(*this, platform::AccessibleRole::Dialog);
    platform::SetAccessibleRole(*WxHyperLinkCtrl1, platform::AccessibleRole::Link);
    platform::KeepLinkReadable(*WxHyperLinkCtrl1);
    platform::SetAccessibleRole(*WxHyperLinkCtrl2, platform::AccessibleRole::Link);
    platform::KeepLinkReadable(*WxHyperLinkCtrl2);
}

// The rows of the dialog (icon at the left of name and version, description, copyright with the
// mail link, home page, license, "Close"), sized for the toolkit's fonts so nothing is clipped.
void AboutDlg::LayOutControls() {
    const int gap = 6;
    WxStaticText2->Wrap(WxMemo1->GetMinSize().GetWidth() - icon->GetSize().GetWidth() - 3 * gap);

    auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
    nameRow->Add(WxStaticText1, 0, wxALIGN_BOTTOM | wxRIGHT, 2 * gap);
    nameRow->Add(lbVersion, 0, wxALIGN_BOTTOM);
    auto* linkRows = new wxFlexGridSizer(2, gap, 2 * gap);
    linkRows->Add(WxStaticText3, 0, wxALIGN_CENTER_VERTICAL);
    linkRows->Add(WxHyperLinkCtrl1, 0, wxALIGN_CENTER_VERTICAL);
    linkRows->Add(WxStaticText4, 0, wxALIGN_CENTER_VERTICAL);
    linkRows->Add(WxHyperLinkCtrl2, 0, wxALIGN_CENTER_VERTICAL);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    texts->Add(nameRow);
    texts->Add(WxStaticText2, 0, wxTOP | wxBOTTOM, gap);
    texts->Add(linkRows);
    auto* head = new wxBoxSizer(wxHORIZONTAL);
    head->Add(icon, 0, wxRIGHT, 2 * gap);
    head->Add(texts, 1);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(head, 0, wxEXPAND | wxALL, 2 * gap);
    sizer->Add(WxMemo1, 1, wxEXPAND | wxLEFT | wxRIGHT, gap);
    sizer->Add(btnOK, 0, wxALIGN_CENTER | wxALL, gap);
    SetSizerAndFit(sizer);
    // Tab goes row by row, and each label names the link beside it, not the license below.
    OrderChildrenAsLaidOut(*this);
    Centre(wxBOTH);
}

void AboutDlg::btnOKClick(wxCommandEvent&) { Close(false); }

void AboutDlg::OnClose(wxCloseEvent&) {
    // Destroyed in the middle of its modal run, the dialog would be deleted by the idle time of
    // that very run while ShowModal still uses it: the run ends here and its caller destroys it.
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Destroy();
}
