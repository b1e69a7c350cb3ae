// The page of rules of healthy work at the computer that comes with the program.
#pragma once

#include <wx/string.h>

// The page as a file:// address: the one beside the program file (as in the build folder, or
// on Windows), else the one in the documentation folder of the installation the program file
// belongs to; "" where neither is there.
wxString HealthRulesPageUrl();
