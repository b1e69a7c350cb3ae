// The program's entry point, apart from the application class so that the tests can run the
// windows under an application object of their own.
#include "TaviApp.h"
#include "platform/Platform.h"

wxIMPLEMENT_APP_NO_MAIN(TaviFrmApp);

int main(int argc, char** argv) {
    platform::PrepareToolkit();
    // One scheduler per session: a second start hands over to the running program and ends.
    if (!platform::ClaimSingleInstance([] { wxGetApp().BringMainWindowForward(); }))
        return 0;
    const int status = wxEntry(argc, argv);
    platform::FinishPendingRequests();
    return status;
}
