// A configuration folder of a test's own: XDG_CONFIG_HOME points at it while it exists, so every
// test starts with no settings and leaves none behind. (On Windows the settings are in the
// registry: the key is removed at the start.)
#pragma once

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>
#ifdef __WXMSW__
#include <wx/msw/registry.h>
#endif

class ScratchConfigFolder {
public:
    ScratchConfigFolder() : path(MakeFolder()) {
        wxSetEnv("XDG_CONFIG_HOME", path);
#ifdef __WXMSW__
        wxRegKey settingsKey(wxRegKey::HKCU, "Software\\Pausewell");
        if (settingsKey.Exists())
            settingsKey.DeleteSelf();
#endif
    }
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
