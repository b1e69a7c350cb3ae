// The real windows in German, Russian and Japanese, whose texts are the longest and the widest:
// each language is taken as a user's session has it (a locale of the test's own, made with
// localedef into a scratch folder that LOCPATH names), every window is laid out once, and then
// every control is checked: its translated text in full, inside its window, over no other.
#include "AboutDlg.h"
#include "MoreMinutesDlg.h"
#include "ProgramLanguage.h"
#include "RestTimeDlg.h"
#include "support/ControlsInTheWay.h"
#include "support/FrameFixture.h"
#include "TaskBar.h"

#include <clocale>
#include <cstdlib>
#include <gtk/gtk.h>
#include <memory>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/translation.h>

namespace {

struct Language {
    const char* catalog;    // as LANGUAGE names it
    const char* localeName; // the locale localedef makes, as LANG names it
    const char* source;     // the locale's definition in the system's sources
    bool ownScript;         // every text is written in letters other than ASCII's
};

const Language kLanguages[] = {
    {"de", "de_DE.UTF-8", "de_DE", false},
    {"ru", "ru_RU.UTF-8", "ru_RU", true},
    {"ja", "ja_JP.UTF-8", "ja_JP", true},
};

// A text in English letters only: no other letter, and some ASCII ones.
bool InEnglishLetters(const wxString& text) {
    bool asciiLetter = false;
    for (wxUniChar c : text) {
        if (c.GetValue() > 0x7F)
            return false;
        asciiLetter = asciiLetter || wxIsalpha(c);
    }
    return asciiLetter;
}

void PrintTo(const Language& language, std::ostream* out) {
    *out << language.catalog;
}

class TranslatedWindows : public FrameFixture, public testing::WithParamInterface<Language> {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        const Language& language = GetParam();
        locales = scratch + "/locales";
        wxFileName::Mkdir(locales, 0700);
        const wxString make = wxString::Format("localedef -i %s -f UTF-8 %s/%s 2>&1",
                                               language.source, locales, language.localeName);
        ASSERT_EQ(std::system(make.utf8_str()), 0) << make;
        wxSetEnv("LOCPATH", locales);
        wxSetEnv("LANGUAGE", language.catalog);
        wxSetEnv("LANG", language.localeName);
        wxUnsetEnv("LC_ALL");
        wxUnsetEnv("LC_MESSAGES");
        // Shown in glyphs of a font for the language, not in boxes of missing ones.
        const wxString font = wxString::Format("fc-list :lang=%s | grep -q .", language.catalog);
        ASSERT_EQ(std::system(font.utf8_str()), 0) << "no font for " << language.catalog;
        ProgramLanguage::Apply();
        // The locale took, and with it GTK's own texts; the toolkit's catalog is there too.
        ASSERT_STREQ(std::setlocale(LC_MESSAGES, nullptr), language.localeName);
        EXPECT_TRUE(wxTranslations::Get()->IsLoaded("wxstd-3.2"));
        StartFrame();
    }

    void TearDown() override {
        FrameFixture::TearDown();
        wxTranslations::Set(nullptr);
        std::setlocale(LC_ALL, "C");
        for (const char* name : {"LOCPATH", "LANGUAGE", "LANG"})
            wxUnsetEnv(name);
    }

    // The text in the user's language; the catalog has it.
    static wxString Translated(const char* english) {
        const wxString* translation = wxTranslations::Get()->GetTranslatedString(english);
        EXPECT_NE(translation, nullptr) << english;
        return translation != nullptr ? *translation : wxString(english);
    }

    // Every control of the window at any depth: inside the window, at least as large as its
    // content (its whole text), over no sibling but the box it stands in; in a language of its
    // own script, no text left in English.
    void ExpectEveryControlFits(wxTopLevelWindow& window) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        const wxRect display = wxDisplay().GetGeometry();
        EXPECT_LE(window.GetSize().x, display.width) << "wider than the screen";
        EXPECT_LE(window.GetSize().y, display.height) << "taller than the screen";
        const wxRect client(window.GetClientSize());
        std::vector<wxWindow*> controls;
        Collect(&window, controls);
        ASSERT_FALSE(controls.empty());
        for (wxWindow* control : controls) {
            const wxString label = control->GetLabel();
            SCOPED_TRACE(control->GetName() + " \"" + label + "\"");
            const wxRect rect(window.ScreenToClient(control->GetScreenPosition()),
                              control->GetSize());
            if (control->IsShown()) {
                EXPECT_TRUE(client.Contains(rect)) << "outside the window";
            }
            // A box of text that scrolls by design (the license) is left out.
            auto* text = dynamic_cast<wxTextCtrl*>(control);
            if (text == nullptr || !text->IsMultiLine()) {
                const wxSize best = control->GetBestSize();
                EXPECT_GE(rect.width, best.x) << "cut";
                EXPECT_GE(rect.height, best.y) << "cut";
            }
            // Addresses, the copyright line and the product's name stay as they are.
            const bool ownName = label.StartsWith("http") || label.StartsWith("mailto:") ||
                                 label.StartsWith("Copyright") || label == "Pausewell";
            if (GetParam().ownScript && !ownName) {
                EXPECT_FALSE(InEnglishLetters(label)) << "left in English";
            }
            for (wxWindow* other : ControlsInTheWay(*control))
                ADD_FAILURE() << "over " << other->GetName();
        }
    }

    // A multi-line text that must be read whole: no scrolling needed.
    static void ExpectWholeTextShown(wxTextCtrl& text) {
        wxYield();
        GtkWidget* scrolled = text.GetHandle();
        ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(scrolled));
        GtkAdjustment* vertical =
            gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
        EXPECT_LE(gtk_adjustment_get_upper(vertical), gtk_adjustment_get_page_size(vertical))
            << "the text needs scrolling";
    }

    static void Collect(wxWindow* parent, std::vector<wxWindow*>& controls) {
        for (wxWindow* child : parent->GetChildren()) {
            if (child->IsTopLevel())
                continue;
            controls.push_back(child);
            // A composite control's own parts are its business.
            if (dynamic_cast<wxPanel*>(child) != nullptr)
                Collect(child, controls);
        }
    }

    wxString locales;
};

TEST_P(TranslatedWindows, EveryWindowShowsItsTranslatedTextsInFull) {
    // The settings window.
    EXPECT_EQ(frame->cbStartAtLogin->GetLabel(), Translated("Start at log&in"));
    EXPECT_EQ(frame->cbStartAtLogin->GetToolTipText(),
              Translated("Starts Pausewell when you log in to your desktop"));
    EXPECT_EQ(frame->btnApply->GetLabel(), Translated("&Apply"));
    ExpectEveryControlFits(*frame);

    // The tray's menu and tooltip.
    std::unique_ptr<wxMenu> menu(frame->taskBarIcon->CreatePopupMenu());
    ASSERT_EQ(menu->GetMenuItemCount(), 3u);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabel(), Translated("&Settings"));
    EXPECT_EQ(menu->FindItemByPosition(2)->GetItemLabel(), Translated("&Quit"));
    frame->workTimeLeft = 5 * 60 + 30;
    frame->SetTrayIconPercent(90);
    EXPECT_EQ(wxString::FromUTF8(platform::fake::TrayIcon().tooltip),
              wxString::Format(wxGetTranslation("Pausewell\n%d minute(s) remaining",
                                                "Pausewell\n%d minute(s) remaining", 5),
                               5));
    EXPECT_NE(platform::fake::TrayIcon().tooltip, "Pausewell\n5 minute(s) remaining");

    // The rest window, at its widest time.
    auto* rest = new RestTimeDlg(frame, 1, _("Rest time"), wxDefaultPosition, wxDefaultSize,
                                 wxCAPTION | wxSTAY_ON_TOP | wxDIALOG_NO_PARENT);
    rest->SetLabelText("0:30:00");
    rest->Show(true);
    EXPECT_EQ(rest->GetTitle(), Translated("Rest time"));
    ExpectEveryControlFits(*rest);
    rest->Destroy();

    // The offer, its countdown at its widest.
    auto* offer = new MoreMinutesDlg(frame, 1, "5 more minutes", wxDefaultPosition, wxDefaultSize,
                                     wxCAPTION | wxSTAY_ON_TOP | wxCLOSE_BOX | wxSYSTEM_MENU |
                                         wxDIALOG_NO_PARENT);
    offer->ShowWarning();
    EXPECT_EQ(offer->GetTitle(), Translated("Pausewell - 5 more minutes?"));
    ExpectEveryControlFits(*offer);
    ExpectWholeTextShown(*offer->memoText);
    offer->Destroy();

    // The About dialog.
    auto* about = new AboutDlg(frame, 1, _("About"), wxDefaultPosition, wxDefaultSize,
                               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxDIALOG_NO_PARENT);
    about->Show(true);
    EXPECT_EQ(about->GetTitle(), Translated("About"));
    ExpectEveryControlFits(*about);
    about->Destroy();
    wxTheApp->ProcessIdle();
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslatedWindows, testing::ValuesIn(kLanguages),
                         [](const testing::TestParamInfo<Language>& info) {
                             return std::string(info.param.catalog);
                         });

} // namespace

namespace {

// The language follows the desktop's variables, as every program's does: the first language of
// LANGUAGE that has a catalog, else LC_ALL, LC_MESSAGES, LANG in that order; English otherwise.
TEST(ProgramLanguageTest, FollowsTheDesktopsVariablesAndFallsBackToEnglish) {
    platform::fake::Reset();
    platform::fake::Set().programFilePath = PAUSEWELL_PROGRAM_FILE;
    const struct {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        const char* apply; // "&Apply" as shown then
    } cases[] = {
        {"sv:fr:de", nullptr, nullptr, "sv_SE.UTF-8", "Appl&iquer"},
        {"fr", nullptr, nullptr, "de_DE.UTF-8", "Appl&iquer"},
        {"en:de", nullptr, nullptr, "de_DE.UTF-8", "&Apply"},
        {nullptr, nullptr, nullptr, "de_AT.UTF-8@euro", "&Übernehmen"},
        {nullptr, nullptr, nullptr, "C.UTF-8", "&Apply"},
        {nullptr, "ru_RU.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8", "Пр&именить"},
        {nullptr, nullptr, "ja_JP.UTF-8", "de_DE.UTF-8", "適用(&A)"},
        {nullptr, nullptr, nullptr, "pt_BR.UTF-8", "Aplica&r"},
        {nullptr, nullptr, nullptr, "zh_CN.UTF-8", "应用(&A)"},
        {nullptr, nullptr, nullptr, "sv_SE.UTF-8", "&Apply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wxString::Format("LANGUAGE=%s LC_ALL=%s LC_MESSAGES=%s LANG=%s", c.language,
                                      c.all, c.messages, c.lang));
        const std::pair<const char*, const char*> variables[] = {{"LANGUAGE", c.language},
                                                                 {"LC_ALL", c.all},
                                                                 {"LC_MESSAGES", c.messages},
                                                                 {"LANG", c.lang}};
        for (const auto& [name, value] : variables) {
            if (value != nullptr)
                wxSetEnv(name, value);
            else
                wxUnsetEnv(name);
        }
        ProgramLanguage::Apply();
        EXPECT_EQ(_("&Apply"), wxString::FromUTF8(c.apply));
    }
    wxTranslations::Set(nullptr);
    std::setlocale(LC_ALL, "C");
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        wxUnsetEnv(name);
    wxSetEnv("LANG", "C.UTF-8");
}

} // namespace
