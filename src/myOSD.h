// The on-screen timer: a small top-most window showing the working time left.
#pragma once

#include <cstdint>
#include <memory>

namespace platform {
class OsdWindow;
}

class TimerOSD {
public:
    // Creates the window, hidden, 50 pixels in from the right and bottom edges of the screen.
    explicit TimerOSD(void* hInst);
    virtual ~TimerOSD();
    TimerOSD(const TimerOSD&) = delete;
    TimerOSD& operator=(const TimerOSD&) = delete;

    void Show(bool show);
    // Copies the text; it is shown from the next paint on.
    void SetText(const char* text);
    // nType 0 sets the text and frame colour, 1 the background; both as 0x00BBGGRR. Repaints.
    void SetColor(uint32_t Color, short nType);
    // false (nothing changed) where the system cannot make windows see-through.
    bool EnableTransparency(bool Enable);
    // Percent is the opacity, 100 opaque; false where the system cannot make windows see-through.
    bool SetTransparency(short Percent);
    // Repaints the whole window at the next paint, without erasing it first.
    void Update();

protected:
    // The window; null when it could not be created, which leaves every operation without effect.
    std::unique_ptr<platform::OsdWindow> hwndOSD;
};
