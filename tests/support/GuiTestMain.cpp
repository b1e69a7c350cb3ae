// Runs the tests inside a started toolkit, under an application object of the tests' own. A
// toolkit assertion fails the running test instead of opening a dialog.
#include "platform/Platform.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

void FailOnAssert(const wxString& file, int line, const wxString& function,
                  const wxString& condition, const wxString& message) {
    ADD_FAILURE_AT(file.utf8_str(), line)
        << "toolkit assertion in " << function.utf8_str() << ": " << condition.utf8_str() << " "
        << message.utf8_str();
}

} // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    wxSetAssertHandler(FailOnAssert);
    platform::PrepareToolkit(); // as the program does before the toolkit starts
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "the toolkit cannot start (is DISPLAY set?)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    // Log messages go to the terminal, never into a dialog waiting for a click.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
