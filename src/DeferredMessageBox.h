// A message box shown once the event at hand is over (a tick goes on beneath it, start-up
// finishes loading the settings), and one at a time: while it is open, a further request opens
// no second one. A box still waiting to open goes with the object.
#pragma once

#include <string>
#include <wx/event.h>

class DeferredMessageBox : public wxEvtHandler {
public:
    void ShowLater(const std::string& text, const std::string& caption);

private:
    bool pendingOrOpen = false;
};
