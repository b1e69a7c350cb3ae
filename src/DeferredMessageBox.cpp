/*
 * Queues the box through CallAfter; a flag held until it closes drops further requests.
 */
#include "DeferredMessageBox.h"

#include "platform/Platform.h"

void DeferredMessageBox::ShowLater(const std::string& text, const std::string& caption) {
    if (pendingOrOpen)
        return;
    pendingOrOpen = true;
    CallAfter([this, text, caption] {
        platform::ShowMessageBox(text, caption);
        pendingOrOpen = false;
    });
}
