/*
 * Keeps the timer's text and colours in file-level variables, which the window fetches through
 * CurrentLook at each paint, so a change shows only after a repaint. The constructor resets the
 * text but not the colours.
 */
#include "myOSD.h"

#include "platform/Platform.h"

#include <algorithm>
#include <string>

namespace {
// Shared by every instance: the colours outlive an instance and apply to the next one.
std::string __MYOSD__text;
uint32_t __MYOSD__color = 0x0000FFFF;   // yellow
uint32_t __MYOSD__colorbg = 0x00FF0000; // blue
platform::SetLayeredWindowAttributesFn m_pSetLayeredWindowAttributes = nullptr;

constexpr int kWidth = 100;
constexpr int kHeight = 30;

platform::OsdLook CurrentLook() {
    return {__MYOSD__text, __MYOSD__color, __MYOSD__colorbg};
}
} // namespace

TimerOSD::TimerOSD(void* hInst) {
    __MYOSD__text = "0:00:00";
    platform::ScreenSize screen = platform::GetScreenSize();
    // The offsets are the window's size plus the margin: on a 1920 x 1080 screen it sits at (1770,
    // 1000).
    hwndOSD = platform::CreateOsdWindow(hInst, screen.width - 150, screen.height - 80, kWidth,
                                        kHeight, &CurrentLook);
    m_pSetLayeredWindowAttributes = platform::FindSetLayeredWindowAttributes();
}

// Defined here because unique_ptr needs the complete OsdWindow type to delete it.
TimerOSD::~TimerOSD() = default;

void TimerOSD::Show(bool show) {
    if (hwndOSD)
        hwndOSD->Show(show);
}

// Requests no repaint itself; text must not be null.
void TimerOSD::SetText(const char* text) {
    __MYOSD__text = text;
}

void TimerOSD::SetColor(uint32_t Color, short nType) {
    if (nType == 0)
        __MYOSD__color = Color;
    else if (nType == 1)
        __MYOSD__colorbg = Color;
    Update();
}

bool TimerOSD::EnableTransparency(bool Enable) {
    if (m_pSetLayeredWindowAttributes == nullptr || !hwndOSD)
        return false;
    hwndOSD->SetLayered(Enable);
    return true;
}

// Takes effect only after EnableTransparency(true).
bool TimerOSD::SetTransparency(short Percent) {
    if (m_pSetLayeredWindowAttributes == nullptr || !hwndOSD)
        return false;
    // Clamping keeps the result within a byte: 120 becomes 100, giving 255; 50 gives 12750 / 100 =
    // 127.
    int percent = std::clamp<int>(Percent, 0, 100);
    // The system's answer is not looked at: false only means the window is not see-through.
    m_pSetLayeredWindowAttributes(*hwndOSD, static_cast<uint8_t>(percent * 255 / 100));
    Update();
    return true;
}

void TimerOSD::Update() {
    if (hwndOSD)
        hwndOSD->Invalidate();
}
