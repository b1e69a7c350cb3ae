// The names of the values of the settings file, as the program stores them.
#pragma once

#include <cstddef>

// Lists the 20 keys of the settings file in one constant table, so that code can go through them
// by index instead of repeating the strings. The colours take one entry for each of red, green and
// blue, so the two OSD colours fill six places.
inline constexpr const char* kSettingNames[] = {"MinimizeOnRun",
                                                "NotifyBeforeRest",
                                                "BreakLength",
                                                "WorkLength",
                                                "SmartTimeControl",
                                                "TurnOffMonitor",
                                                "LockKeyboardAndMouse",
                                                "AllowUnlock",
                                                "MoreMinutesDialog",
                                                "LockWorkstation",
                                                "OSD",
                                                "OSDFgColorR",
                                                "OSDFgColorG",
                                                "OSDFgColorB",
                                                "OSDBgColorR",
                                                "OSDBgColorG",
                                                "OSDBgColorB",
                                                "OSDTransparecyLevel",
                                                "OSDTransparent",
                                                "WaitWhileBusy"};
// Bytes of the whole array over bytes of one pointer: with 8-byte pointers 160 / 8 = 20, so the
// count follows the list when names come or go.
inline constexpr size_t kSettingCount = sizeof kSettingNames / sizeof kSettingNames[0];
