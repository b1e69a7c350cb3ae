// Rest options that the system cannot carry out: disabled, with the reason after their own
// tooltip.
#include "support/FrameFixture.h"

#include <wx/checkbox.h>

namespace {

// Starts the settings window twice for each option in a table, once with the fake platform
// offering what the option needs and once without, and reads the checkbox's enabled state and
// tooltip. Pointers to members tie each platform answer to its checkbox, so one loop serves every
// row.
class UnavailableOptionTest : public FrameFixture {};

TEST_F(UnavailableOptionTest, ADisabledOptionSaysWhyAfterWhatItDoes) {
    struct Case {
        const char* name;
        bool platform::fake::Answers::*available;
        wxCheckBox* TaviFrm::*option;
        const char* tooltip;
        const char* reason;
    };
    const Case cases[] = {
        {"monitor", &platform::fake::Answers::monitorPowerAvailable, &TaviFrm::cbMonitor,
         "Turns off monitor while rest", "no monitor power here"},
        {"input block", &platform::fake::Answers::inputBlockAvailable, &TaviFrm::cbLock,
         "Disables keyboard and mouse. It is possible to unlock computer by pressing Ctrl-Alt-Del",
         "no input block here"},
        {"session lock", &platform::fake::Answers::lockAvailable, &TaviFrm::cbWSLock,
         "Lock computer when rest period starts. Works only on NT/2000/XP", "no session lock here"},
    };
    for (const Case& c : cases) {
        for (bool available : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (available ? " available" : " missing"));
            // Reset comes first, so that an answer turned off in one pass does not reach the next.
            // The answer is then set before StartFrame, because the checks read the window as it
            // is after its start.
            platform::fake::Reset();
            platform::fake::Set().*c.available = available;
            TaviFrm& f = StartFrame();
            wxCheckBox* option = f.*c.option;
            EXPECT_EQ(option->IsEnabled(), available);
            // The tooltip must match in full: for a missing monitor control it is "Turns off
            // monitor while rest", a line break, then "Unavailable: no monitor power here".
            EXPECT_EQ(option->GetToolTipText(),
                      available ? wxString(c.tooltip)
                                : wxString(c.tooltip) + "\nUnavailable: " + c.reason);
            DestroyFrame();
        }
    }
}

} // namespace
