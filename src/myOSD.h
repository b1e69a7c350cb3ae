// The on-screen timer: a small top-most window showing the working time left.
#pragma once

#include <cstdint>

class TimerOSD {
public:
    explicit TimerOSD(void* hInst);
    virtual ~TimerOSD();

    void Show(bool show);
    // Copies the text; it is shown from the next paint on.
    void SetText(const char* text);
    // nType 0 sets the text and frame colour, 1 the background; both as 0x00BBGGRR.
    void SetColor(uint32_t Color, short nType);
    bool EnableTransparency(bool Enable);
    // Percent is the opacity, 100 opaque.
    bool SetTransparency(short Percent);
    void Update();
};
