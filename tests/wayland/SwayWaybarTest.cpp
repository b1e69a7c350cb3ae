// The real program on sway with waybar, whose tray is a StatusNotifierItem watcher and host of
// its own (sway's users have no other notification area). The test reads the item and calls it
// and its menu over the bus, as the host does when the user points at it and clicks.
#include "ProgramInDesktop.h"
#include "support/StatusNotifierValues.h"
#include "WaylandDesktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace {

using namespace test_support;
using namespace std::chrono_literals;

// An item as the watcher lists it.
struct Item {
    std::string busName;
    std::string path;
};

// The item's tooltip text (its second line).
std::string ToolTipText(BusClient& bus, const Item& item) {
    Variant tip = bus.Property(item.busName, item.path, kItemInterface, "ToolTip");
    if (tip == nullptr)
        return "(none: " + bus.lastError + ")";
    return TitleAndTextOfToolTip(tip.get()).second;
}

int RedPixels(BusClient& bus, const Item& item) {
    Variant pixmaps = bus.Property(item.busName, item.path, kItemInterface, "IconPixmap");
    return RedPixelsOfPixmaps(pixmaps.get());
}

// The id of the item's menu entry of that label, and the menu's path; -1 when there is none.
int MenuEntry(BusClient& bus, const Item& item, const std::string& label, std::string& menuPath) {
    Variant path = bus.Property(item.busName, item.path, kItemInterface, "Menu");
    if (path == nullptr)
        return -1;
    menuPath = g_variant_get_string(path.get(), nullptr);
    Variant layout = bus.Call(item.busName, menuPath, kMenuInterface, "GetLayout",
                              g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (layout == nullptr)
        return -1;
    for (const auto& [id, text] : EntriesOfMenuLayout(layout.get()))
        if (text == label)
            return id;
    return -1;
}

class SwayWaybarTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        try {
            sway = StartSway();
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }
    static void TearDownTestSuite() { sway.reset(); }

    // Waybar with nothing but its tray, on the top of sway's output.
    void SetUp() override {
        ASSERT_NE(sway, nullptr) << "sway did not start: " << failure;
        scratch = MakeScratchFolder("pausewell-waybar-XXXXXX");
        std::ofstream(scratch + "/config") << R"({"layer": "top", "height": 30, )"
                                              R"("modules-right": ["tray"]})";
        std::ofstream(scratch + "/style.css") << "* { font-size: 12px; }\n";
        waybar = std::make_unique<ChildProcess>(Strings{
            "/bin/sh", "-c", "exec \"$@\" >\"$0\" 2>&1", scratch + "/log", "env", "-u", "DISPLAY",
            "-u", "GDK_BACKEND", "NO_AT_BRIDGE=1", "DBUS_SESSION_BUS_ADDRESS=" + bus.address,
            "WAYLAND_DISPLAY=" + sway->WaylandSocket(), "XDG_RUNTIME_DIR=" + scratch, "waybar",
            "-c", scratch + "/config", "-s", scratch + "/style.css"});
        ASSERT_TRUE(WaitUntil([&] { return HostRegistered(host); }, 20s))
            << "waybar's tray did not register as a host: " << WaybarLog();
    }

    void TearDown() override {
        waybar.reset();
        std::filesystem::remove_all(scratch);
    }

    std::string WaybarLog() const {
        std::ifstream file(scratch + "/log");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // The program, waiting in the tray with a period of 20 s in its fast time.
    std::unique_ptr<ProgramInDesktop> StartProgram() {
        return std::make_unique<ProgramInDesktop>(*sway, bus.address,
                                                  "WorkLength=2\n"
                                                  "BreakLength=1\n"
                                                  "MinimizeOnRun=1\n"
                                                  "SmartTimeControl=0\n"
                                                  "OSD=0\n"
                                                  "TurnOffMonitor=0\n"
                                                  "LockKeyboardAndMouse=0\n"
                                                  "MoreMinutesDialog=0\n"
                                                  "NotifyBeforeRest=0\n"
                                                  "LockWorkstation=0\n");
    }

    // The program's item once it has registered.
    Item ItemOf(const ProgramInDesktop& program) {
        const std::string ours = "org.kde.StatusNotifierItem-" + std::to_string(program.Pid());
        Item item;
        WaitUntil(
            [&] {
                for (const std::string& entry : RegisteredItems(host))
                    if (entry.rfind(ours, 0) == 0) {
                        item.busName = entry.substr(0, entry.find('/'));
                        item.path = entry.substr(entry.find('/'));
                    }
                return !item.busName.empty();
            },
            20s);
        return item;
    }

    PrivateBus bus;
    // The test's connection to the session bus, on the host's side of the item.
    BusClient host{bus.address};
    std::string scratch;
    std::unique_ptr<ChildProcess> waybar;
    static std::unique_ptr<WaylandDesktop> sway;
    static std::string failure;
};
std::unique_ptr<WaylandDesktop> SwayWaybarTest::sway;
std::string SwayWaybarTest::failure;

// The picture fills with red and the tooltip's minutes go down as the period passes; a click
// shows the settings window, and closing it puts it back into waybar's tray, not minimized.
TEST_F(SwayWaybarTest, TheItemFollowsTheCountAndAClickShowsTheWindow) {
    XWaylandClient x(sway->XDisplay());
    auto program = StartProgram();
    const Item item = ItemOf(*program);
    ASSERT_FALSE(item.busName.empty()) << "no item registered: " << program->Output();
    EXPECT_FALSE(x.IsOnScreen(x.WindowNamed("Pausewell"))) << "the window shows beside the tray";

    Strings tips;
    std::vector<int> reds;
    WaitUntil([&] { return x.WindowNamed("Rest time") != kNoWindow; }, 40s,
              [&] {
                  const std::string tip = ToolTipText(host, item);
                  if (tips.empty() || tips.back() != tip)
                      tips.push_back(tip);
                  const int red = RedPixels(host, item);
                  if (reds.empty() || reds.back() != red)
                      reds.push_back(red);
              });
    ASSERT_NE(x.WindowNamed("Rest time"), kNoWindow) << "no rest; windows: " << x.Titles();
    // Before the count starts the tooltip has no text, and at the rest the picture goes back to
    // none: a look in either moment may have caught it.
    if (!tips.empty() && tips.front().empty())
        tips.erase(tips.begin());
    if (reds.size() > 1 && reds.back() == 0)
        reds.pop_back();
    EXPECT_EQ(tips, (Strings{"1 minute(s) remaining", "0 minute(s) remaining"}));
    ASSERT_GE(reds.size(), 4u) << testing::PrintToString(reds);
    EXPECT_EQ(reds.front(), 0);
    EXPECT_TRUE(std::is_sorted(reds.begin(), reds.end())) << testing::PrintToString(reds);
    EXPECT_TRUE(WaitUntil([&] { return RedPixels(host, item) == 0; }, 5s))
        << "the picture is not back to none at the rest";

    ASSERT_NE(
        host.Call(item.busName, item.path, kItemInterface, "Activate", g_variant_new("(ii)", 0, 0)),
        nullptr)
        << host.lastError;
    XWindow window = kNoWindow;
    ASSERT_TRUE(WaitUntil(
        [&] { return (window = x.WindowNamed("Pausewell")) != kNoWindow && x.IsOnScreen(window); },
        10s))
        << "windows: " << x.Titles();

    x.RequestClose(window);
    EXPECT_TRUE(WaitUntil([&] { return !x.IsOnScreen(window); }, 10s))
        << "the window stays after a close: " << x.Titles();
    EXPECT_FALSE(RegisteredItems(host).empty()) << "the program went with its window";
}

// The menu's quit command, as the host sends it when the user picks it, ends the program
// cleanly, and its item goes from the tray.
TEST_F(SwayWaybarTest, TheMenusQuitEndsTheProgram) {
    auto program = StartProgram();
    const Item item = ItemOf(*program);
    ASSERT_FALSE(item.busName.empty()) << "no item registered: " << program->Output();
    std::string menuPath;
    const int quit = MenuEntry(host, item, "_Quit", menuPath);
    ASSERT_GE(quit, 0) << "no quit command in the menu: " << host.lastError;

    ASSERT_NE(host.Call(item.busName, menuPath, kMenuInterface, "Event",
                        g_variant_new("(isvu)", quit, "clicked", g_variant_new_int32(0), 0u)),
              nullptr)
        << host.lastError;
    const std::optional<int> status = program->WaitForExit(30s);
    ASSERT_TRUE(status.has_value()) << "still running after its quit command";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << "\n"
                                                                 << program->Output();
    EXPECT_TRUE(WaitUntil([&] { return RegisteredItems(host).empty(); }, 10s))
        << "the item stays in the tray";
}

} // namespace
