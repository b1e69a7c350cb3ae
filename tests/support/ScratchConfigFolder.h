// A configuration folder of a test's own: XDG_CONFIG_HOME points at it while it exists, so every
// test starts with no settings and leaves none behind.
#pragma once

#include <cstdlib>
#include <wx/filefn.h>
#include <wx/filename.h>

class ScratchConfigFolder {
public:
    ScratchConfigFolder() : path(MakeFolder()) { setenv("XDG_CONFIG_HOME", path.utf8_str(), 1); }
    ~ScratchConfigFolder() { wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE); }
    ScratchConfigFolder(const ScratchConfigFolder&) = delete;
    ScratchConfigFolder& operator=(const ScratchConfigFolder&) = delete;

    const wxString path;

private:
    static wxString MakeFolder() {
        wxString folder = wxFileName::CreateTempFileName("pausewell-test");
        wxRemoveFile(folder);
        wxFileName::Mkdir(folder, 0700);
        return folder;
    }
};
