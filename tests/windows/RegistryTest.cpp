// The settings store in the registry of the test run's Wine prefix: the key, the value type
// written, what is taken from values of other types and sizes, and the frame's newest value.
#include "platform/Platform.h"
#include "TaviFrm.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>

// After the toolkit's headers, which include the system's network header before it.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const char* const kKey = "Software\\Pausewell\\";

class RegistryStore : public ::testing::Test {
protected:
    void SetUp() override { RemoveKey(); }
    void TearDown() override { RemoveKey(); }

    static void RemoveKey() { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Pausewell"); }

    static void Store(const char* name, DWORD type, const std::vector<BYTE>& data) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        LONG result = RegSetValueExA(key, name, 0, type, data.data(),
                                     static_cast<DWORD>(data.size()));
        RegCloseKey(key);
        ASSERT_EQ(result, ERROR_SUCCESS);
    }
};

TEST_F(RegistryStore, MissingKeyLeavesTheValueAsItWas) {
    int32_t value = 77;
    EXPECT_FALSE(platform::ReadIntSetting("WorkLength", value));
    EXPECT_EQ(value, 77);
}

TEST_F(RegistryStore, WriteCreatesTheKeyAndStoresAFourByteDword) {
    ASSERT_TRUE(platform::WriteIntSetting("OSDFgColorR", -2));

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    DWORD type = 0;
    BYTE data[16] = {};
    DWORD size = sizeof data;
    LONG result = RegQueryValueExA(key, "OSDFgColorR", nullptr, &type, data, &size);
    RegCloseKey(key);
    ASSERT_EQ(result, ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    ASSERT_EQ(size, 4u);
    EXPECT_EQ(std::vector<BYTE>(data, data + 4), (std::vector<BYTE>{0xfe, 0xff, 0xff, 0xff}));

    int32_t value = 0;
    ASSERT_TRUE(platform::ReadIntSetting("OSDFgColorR", value));
    EXPECT_EQ(value, -2);
}

TEST_F(RegistryStore, WriteReplacesAValueAndLeavesTheOthers) {
    ASSERT_TRUE(platform::WriteIntSetting("BreakLength", 10));
    ASSERT_TRUE(platform::WriteIntSetting("WorkLength", 45));
    ASSERT_TRUE(platform::WriteIntSetting("WorkLength", 20));
    int32_t work = 0;
    int32_t rest = 0;
    ASSERT_TRUE(platform::ReadIntSetting("WorkLength", work));
    ASSERT_TRUE(platform::ReadIntSetting("BreakLength", rest));
    EXPECT_EQ(work, 20);
    EXPECT_EQ(rest, 10);
}

TEST_F(RegistryStore, MissingValueInAnExistingKeyLeavesTheValueAsItWas) {
    ASSERT_TRUE(platform::WriteIntSetting("BreakLength", 10));
    int32_t value = 77;
    EXPECT_FALSE(platform::ReadIntSetting("WorkLength", value));
    EXPECT_EQ(value, 77);
}

// The option to wait while the user is busy is kept in the key as the other settings are: a
// REG_DWORD, 1 when nothing is stored, and a stored 0 clears the box.
TEST_F(RegistryStore, TheFrameKeepsTheOptionToWaitWhileBusyAsADword) {
    auto runFrame = [](bool expectChecked) {
        auto* frame = new TaviFrm(nullptr, 1, "Tavi");
        frame->Show(true);
        frame->LoadAndApplySettings();
        EXPECT_EQ(frame->cbWaitWhileBusy->GetValue(), expectChecked);
        delete frame;
        wxTheApp->ProcessIdle();
    };
    auto stored = [] {
        HKEY key = nullptr;
        DWORD type = 0, data = 7, size = sizeof data;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
            if (RegQueryValueExA(key, "WaitWhileBusy", nullptr, &type,
                                 reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
                type != REG_DWORD || size != 4)
                data = 7;
            RegCloseKey(key);
        }
        return data;
    };
    runFrame(true);
    EXPECT_EQ(stored(), 1u);
    Store("WaitWhileBusy", REG_DWORD, {0, 0, 0, 0});
    runFrame(false);
    EXPECT_EQ(stored(), 0u);
}

// Values another program left: any type is read by its bytes; more than four count as missing.
struct ForeignValue {
    const char* description;
    DWORD type;
    std::vector<BYTE> data;
    bool taken;
    int32_t value; // when taken
};

class ForeignRegistryValue : public RegistryStore,
                             public ::testing::WithParamInterface<ForeignValue> {};

TEST_P(ForeignRegistryValue, IsTakenByItsBytesUpToFour) {
    const ForeignValue& stored = GetParam();
    Store("OSD", stored.type, stored.data);
    int32_t value = 77;
    EXPECT_EQ(platform::ReadIntSetting("OSD", value), stored.taken);
    EXPECT_EQ(value, stored.taken ? stored.value : 77);
}

INSTANTIATE_TEST_SUITE_P(
    TypesAndSizes, ForeignRegistryValue,
    ::testing::Values(
        // "ab" and its terminating zero: three bytes, the number 0x00006261.
        ForeignValue{"ThreeByteString", REG_SZ, {'a', 'b', 0}, true, 0x6261},
        // Two bytes fill the low half; the high half is zero.
        ForeignValue{"TwoByteBinary", REG_BINARY, {0x34, 0x12}, true, 0x1234},
        ForeignValue{"TwoByteBinaryWithHighBit", REG_BINARY, {0xff, 0xff}, true, 0xffff},
        ForeignValue{"EmptyBinary", REG_BINARY, {}, true, 0},
        ForeignValue{"FourByteBinary", REG_BINARY, {0x01, 0x00, 0x00, 0x80}, true,
                     static_cast<int32_t>(0x80000001u)},
        ForeignValue{"BigEndianDword", REG_DWORD_BIG_ENDIAN, {0x00, 0x00, 0x00, 0x05}, true,
                     0x05000000},
        ForeignValue{"EightByteQword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, false, 0},
        ForeignValue{"FiveByteString", REG_SZ, {'1', '2', '3', '4', 0}, false, 0}),
    [](const ::testing::TestParamInfo<ForeignValue>& info) {
        return std::string(info.param.description);
    });

} // namespace
