// The sibling controls that stand over a control: a captioned box may frame controls, but no
// other control may cover any part of another.
#pragma once

#include <vector>
#include <wx/statbox.h>
#include <wx/window.h>

inline std::vector<wxWindow*> ControlsInTheWay(wxWindow& control) {
    std::vector<wxWindow*> inTheWay;
    const wxRect rect = control.GetRect();
    for (wxWindow* other : control.GetParent()->GetChildren()) {
        if (other == &control || other->IsTopLevel() || !other->IsShown() ||
            !rect.Intersects(other->GetRect()))
            continue;
        const bool boxHoldsIt =
            (dynamic_cast<wxStaticBox*>(other) != nullptr && other->GetRect().Contains(rect)) ||
            (dynamic_cast<wxStaticBox*>(&control) != nullptr && rect.Contains(other->GetRect()));
        if (!boxHoldsIt)
            inTheWay.push_back(other);
    }
    return inTheWay;
}
