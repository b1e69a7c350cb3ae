#include "myOSD.h"

TimerOSD::TimerOSD(void*) {}
TimerOSD::~TimerOSD() = default;
void TimerOSD::Show(bool) {}
void TimerOSD::SetText(const char*) {}
void TimerOSD::SetColor(uint32_t, short) {}
bool TimerOSD::EnableTransparency(bool) { return false; }
bool TimerOSD::SetTransparency(short) { return false; }
void TimerOSD::Update() {}
