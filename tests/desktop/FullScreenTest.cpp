// A full-screen window of another program under real window managers (openbox, and GNOME's
// mutter for X11), as they name the focused window: it counts while it has the focus in full
// screen, by its program's name; the program's own windows never count; and a rest that falls
// meanwhile waits, with the reason in the settings window's title. Each window manager is started
// once for the group of checks.
#include "DesktopFrameFixture.h"
#include "DesktopSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <wx/frame.h>

// The X11 headers last: their macros clash with names in the others.
#include "DesktopX11.h"

namespace {

struct WindowManagerCase {
    const char* name;
    std::unique_ptr<ChildProcess> (*start)();
};

void PrintTo(const WindowManagerCase& manager, std::ostream* out) {
    *out << manager.name;
}

class FullScreenTest : public DesktopFrameFixture,
                       public ::testing::WithParamInterface<WindowManagerCase> {
protected:
    void TearDown() override {
        platform::ListenForBusiness(false);
        DesktopFrameFixture::TearDown();
    }

    static bool FullScreenSeen() { return platform::QueryBusiness().fullScreen; }

    // Gives the window the focus, as a click on it in a task bar does.
    static bool Focus(Window window) {
        return WaitFor([window] {
            if (ActiveWindow() != window)
                RequestActivation(window);
            return ActiveWindow() == window;
        });
    }
};

TEST_P(FullScreenTest, TheFocusedFullScreenWindowOfAnotherProgramCounts) {
    std::unique_ptr<ChildProcess> manager = GetParam().start();
    ChildProcess presenter({"/usr/bin/python3", TestFile("../linux/full_screen_window.py"),
                            "presenter", "fullscreen"});
    const std::string ready = presenter.ReadLine();
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    const Window window = std::stoul(ready.substr(6));
    ASSERT_TRUE(Focus(window));

    platform::ListenForBusiness(true);
    ASSERT_TRUE(WaitFor(FullScreenSeen));
    EXPECT_EQ(platform::QueryBusiness().fullScreenProgram, "Presenter") << "its X class";
    RequestFullScreen(window, false);
    EXPECT_TRUE(WaitFor([] { return !FullScreenSeen(); })) << "out of full screen";
    RequestFullScreen(window, true);
    EXPECT_TRUE(WaitFor(FullScreenSeen));

    auto* own = new wxFrame(nullptr, wxID_ANY, "own");
    own->ShowFullScreen(true);
    ASSERT_TRUE(WaitFor([own] { return XidOf(*own) != None; }));
    ASSERT_TRUE(Focus(XidOf(*own)));
    EXPECT_TRUE(WaitFor([] { return !FullScreenSeen(); })) << "the program's own window";
    own->Destroy();
    platform::ListenForBusiness(false);

    // The settings window takes the focus as it opens; the presentation gets it back.
    TaviFrm& f = StartFrame();
    ASSERT_TRUE(Focus(window));
    f.workTimeLeft = 12;
    Tick(); // the period's last seconds: the desktop is listened to
    ASSERT_TRUE(WaitFor([] { return FullScreenSeen() && platform::QueryBusiness().settled; }));
    for (int second = 0; second < 12; ++second)
        Tick();
    EXPECT_TRUE(f.isWorking);
    EXPECT_FALSE(f.isResting);
    EXPECT_EQ(f.restDlg, nullptr);
    EXPECT_EQ(f.GetTitle(), "Pausewell - Rest waits: full screen (Presenter)");
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, FullScreenTest,
                         ::testing::Values(WindowManagerCase{"openbox", StartWindowManager},
                                           WindowManagerCase{"mutter", StartMutter}),
                         [](const ::testing::TestParamInfo<WindowManagerCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
