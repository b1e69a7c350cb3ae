// The notice before a rest, received by a real notification service: Debian's dunst, on the
// test's own X server and bus with a configuration of the test's own, as its history records it;
// and dunst's pause, heard as the desktop's do-not-disturb.
#include "DesktopFrameFixture.h"
#include "DesktopSupport.h"
#include "platform/Platform.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// A method of the running dunst; null when it does not answer.
Variant CallDunst(const char* interface, const char* method, GVariant* parameters = nullptr) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr)
        return nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", interface, method,
        parameters, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, nullptr);
    g_object_unref(bus);
    return Variant(reply);
}

// dunst's control interface beside the standard one.
const char* const kDunstControl = "org.dunstproject.cmd0";

// How many notices dunst shows now; -1 when it does not answer.
long NoticesShown() {
    Variant reply = CallDunst("org.freedesktop.DBus.Properties", "Get",
                              g_variant_new("(ss)", kDunstControl, "displayedLength"));
    if (!reply)
        return -1;
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    Variant owned(value);
    return static_cast<long>(g_variant_get_uint32(value));
}

// A notice that has left the screen, as dunst's history keeps it.
struct PastNotice {
    std::string summary;
    std::string body;
    // The text as dunst formats it, with the urgency before it (tests/desktop/dunstrc).
    std::string message;
    std::string iconPath;
    int64_t timeoutMicroseconds = 0;
};

std::vector<PastNotice> History() {
    std::vector<PastNotice> notices;
    Variant reply = CallDunst(kDunstControl, "NotificationListHistory");
    if (!reply)
        return notices;
    Variant list(g_variant_get_child_value(reply.get(), 0));
    for (gsize i = 0; i < g_variant_n_children(list.get()); ++i) {
        Variant entry(g_variant_get_child_value(list.get(), i));
        auto text = [&](const char* key) {
            const char* value = "";
            g_variant_lookup(entry.get(), key, "&s", &value);
            return std::string(value);
        };
        PastNotice notice{text("summary"), text("body"), text("message"), text("icon_path")};
        g_variant_lookup(entry.get(), "timeout", "x", &notice.timeoutMicroseconds);
        notices.push_back(notice);
    }
    return notices;
}

class DunstTest : public DesktopFrameFixture {
protected:
    void SetUp() override {
        dunst = std::make_unique<ChildProcess>(
            std::vector<std::string>{"dunst", "-config", TestFile("dunstrc")});
        ASSERT_TRUE(WaitFor([] { return NoticesShown() == 0; })) << "dunst did not start";
    }

    std::unique_ptr<ChildProcess> dunst;
};

TEST_F(DunstTest, TheNoticeBeforeARestIsShownAndLeavesAfterFiveSeconds) {
    TaviFrm& f = StartFrame();
    f.workTimeLeft = 10;
    Tick();
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([] { return NoticesShown() == 1; })) << "dunst shows no notice";

    // Its timeout, not a user, takes it off the screen into the history.
    ASSERT_TRUE(WaitFor([] { return NoticesShown() == 0; })) << "the notice stays";
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(4500));
    std::vector<PastNotice> history = History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].summary, "Pausewell");
    EXPECT_EQ(history[0].body, "10 seconds remaining");
    EXPECT_EQ(history[0].message, "normal: Pausewell: 10 seconds remaining");
    EXPECT_EQ(history[0].iconPath, "/usr/share/icons/Adwaita/24x24/legacy/dialog-warning.png");
    EXPECT_EQ(history[0].timeoutMicroseconds, 5000000);
}

// dunst's pause, as dunstctl set-paused gives it, is the desktop's do-not-disturb.
TEST_F(DunstTest, APauseOfDunstIsDoNotDisturb) {
    auto told = [] { return platform::QueryBusiness(); };
    platform::ListenForBusiness(true);
    ASSERT_TRUE(WaitFor([&] { return told().settled; }));
    EXPECT_FALSE(told().doNotDisturb);
    ASSERT_EQ(std::system("dunstctl set-paused true"), 0);
    EXPECT_TRUE(WaitFor([&] { return told().doNotDisturb; })) << "the pause unheard";
    ASSERT_EQ(std::system("dunstctl set-paused false"), 0);
    EXPECT_TRUE(WaitFor([&] { return !told().doNotDisturb; })) << "the pause's end unheard";
    platform::ListenForBusiness(false);
}

} // namespace
