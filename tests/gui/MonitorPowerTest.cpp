#include "RestTimeDlg.h"
#include "support/FrameFixture.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/spinctrl.h>

namespace {

using Strings = std::vector<std::string>;

class MonitorPowerTest : public FrameFixture {};

TEST_F(MonitorPowerTest, TheOptionAndTheRestActionsFollowWhetherTheMonitorCanBeSwitched) {
    struct Case {
        bool available;
        Strings atStart, atEnd;
    };
    const Case cases[] = {
        {true, {"MonitorOffLater(500)"}, {"MonitorPower(-1)"}},
        {false, {}, {}},
    };
    for (const Case& c : cases) {
        platform::fake::Set().monitorPowerAvailable = c.available;
        TaviFrm& f = StartFrame();
        EXPECT_EQ(f.cbMonitor->IsEnabled(), c.available);
        EXPECT_TRUE(f.cbMonitor->GetValue()) << "the stored choice stays as it was";
        f.spinWorkLength->SetValue(1);
        f.spinBreakLength->SetValue(1);
        for (wxCheckBox* box : {f.cbLock, f.cbWSLock, f.cbNotify, f.cbSmartControl})
            box->SetValue(false);
        Click(&TaviFrm::btnApplyClick, f);
        EXPECT_EQ(Calls(), c.atEnd) << "Apply undoes a rest even without one";
        Calls().clear();

        Tick(60);
        ASSERT_NE(f.restDlg, nullptr);
        EXPECT_EQ(Calls(), c.atStart);
        auto* monitorOff = wxDynamicCast(f.restDlg->FindWindow("btnMonitorOff"), wxButton);
        ASSERT_NE(monitorOff, nullptr);
        EXPECT_EQ(monitorOff->IsEnabled(), c.available);
        Calls().clear();
        Tick(60);
        EXPECT_TRUE(f.isWorking);
        EXPECT_EQ(Calls(), c.atEnd);
        DestroyFrame();
    }
}

} // namespace
