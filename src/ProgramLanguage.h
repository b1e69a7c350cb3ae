// The language the program speaks: the user's, where a catalog of the program's texts exists for
// it, and English otherwise.
#pragma once

class ProgramLanguage {
public:
    // Takes the user's locale for the C library and the toolkit (their own texts, as in the
    // colour dialog, follow it) and installs the toolkit's translations object with the
    // program's catalog and the toolkit's own. The language is the first of the user's that has
    // a catalog (LANGUAGE, then LC_ALL, LC_MESSAGES or LANG on Linux, the display languages on
    // Windows), unless English comes first; English where none has one, the toolkit's texts
    // included.
    // The catalogs are looked for in "locale" beside the program file (a build, and the Windows
    // program's folder), then in the installation's share/locale.
    static void Apply();
};
