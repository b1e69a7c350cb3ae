// The keyboard's way through a window follows its layout.
#pragma once

class wxWindow;

// Puts the children of `parent` in the order of its sizers, for Tab and for screen readers: the
// captioned boxes first (they take no focus), then the windows as the sizers hold them, depth
// first, so box by box and row by row. A label that ends its row names nothing after it and goes
// to the row's start: the toolkit takes a label for the name of the next window in that order
// that takes the focus.
void OrderChildrenAsLaidOut(wxWindow& parent);
