/*
 * Flattens the window's sizer tree into one list by recursion, then makes that list the tab order
 * by chaining each window behind the one before it.
 */
#include "TabOrder.h"

#include "platform/Platform.h"

#include <algorithm>
#include <vector>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/window.h>

namespace {

void Collect(wxSizer& sizer, std::vector<wxWindow*>& boxes, std::vector<wxWindow*>& windows) {
    if (auto* boxSizer = dynamic_cast<wxStaticBoxSizer*>(&sizer))
        boxes.push_back(boxSizer->GetStaticBox());
    const size_t rowStart = windows.size();
    for (wxSizerItem* item : sizer.GetChildren()) {
        if (item->IsWindow())
            windows.push_back(item->GetWindow());
        else if (item->IsSizer())
            Collect(*item->GetSizer(), boxes, windows);
    }
    auto* row = dynamic_cast<wxBoxSizer*>(&sizer);
    // Nested sizers are already collected here, so the range from rowStart covers their windows
    // too. With fields A and B followed by label L, the rotation gives L, A, B; a row of one
    // window has nothing to turn.
    if (row != nullptr && row->GetOrientation() == wxHORIZONTAL && windows.size() > rowStart + 1 &&
        dynamic_cast<wxStaticText*>(windows.back()) != nullptr)
        std::rotate(windows.begin() + static_cast<std::ptrdiff_t>(rowStart), windows.end() - 1,
                    windows.end());
}

} // namespace

void OrderChildrenAsLaidOut(wxWindow& parent) {
    if (parent.GetSizer() == nullptr || parent.GetChildren().empty())
        return;
    std::vector<wxWindow*> order;
    std::vector<wxWindow*> windows;
    Collect(*parent.GetSizer(), order, windows);
    order.insert(order.end(), windows.begin(), windows.end());
    if (order.empty())
        return;
    // The first window goes ahead of the parent's current first child, which gives the chain below
    // its fixed start.
    order.front()->MoveBeforeInTabOrder(parent.GetChildren().GetFirst()->GetData());
    for (size_t i = 1; i < order.size(); ++i)
        order[i]->MoveAfterInTabOrder(order[i - 1]);
    platform::StackChildrenInTabOrder(parent);
}
