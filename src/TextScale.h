// Fonts and sizes that the windows were drawn for against the system font of 8 points at 96 DPI,
// made to follow the desktop's own font and its text scaling.
#pragma once

#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxWindow;

// A font of `points` as drawn against the 8-point system font: larger as the desktop's own font is
// larger, in the desktop's own face unless one is named.
wxFont FontFollowingDesktop(double points, wxFontWeight weight, bool underlined = false,
                            const wxString& face = wxString());

// A size in pixels drawn for that system font: those pixels at the display's scaling at least,
// and larger as the window's text is.
wxSize SizeFollowingText(const wxWindow& window, wxSize pixels);
