// Whether a rest that falls due waits because the user is busy (another program's full-screen
// window has the focus, the desktop's do-not-disturb is on, a camera is in use), since when it has
// waited and for how long it may; and whether a spell without input is spent watching a
// full-screen window or on a call, which is no rest. The scheduler asks it at the moments that
// lead to a rest (the offer of more minutes, the notice, the end of the period) and while a rest
// waits; it asks the desktop only then, and listens to the desktop only from a little before.
// Time is counted in ticks, as the scheduler counts it.
#pragma once

#include <cstdint>
#include <string>

class RestWait {
public:
    // What the scheduler does at the end of a working period.
    enum class Step {
        Rest,   // the rest starts now
        Wait,   // the count stands at its end; the rest is owed
        Notice, // the count goes on from kNoticeSeconds: the notice, and then the rest
    };

    // The count that a rest which waited comes back to: the notice, and ten seconds later the rest.
    static constexpr int32_t kNoticeSeconds = 10;

    RestWait() = default;
    ~RestWait();
    RestWait(const RestWait&) = delete;
    RestWait& operator=(const RestWait&) = delete;

    // Each tick of the working countdown, with the seconds left that it shows; `enabled` is the
    // option to wait. The desktop is listened to from a little before the offer of more minutes.
    void CountdownAt(int32_t secondsLeft, bool enabled);

    // Whether the offer of more minutes, or the notice before the rest, waits: the user is busy.
    bool HoldsOffer(bool enabled);
    bool HoldsNotice(bool enabled);

    // Each tick in which the working count stands at its end, with the working length in seconds
    // now set: a rest waits at most as long again, and then comes whatever the desktop tells.
    Step AtPeriodEnd(bool enabled, int32_t periodSeconds);

    // Why the user counts as busy.
    enum class Why { None, FullScreen, DoNotDisturb, Camera };

    // A rest is owed and waits; why (None when none waits), and with a full-screen window the
    // name of its program ("" when not known).
    bool Owed() const { return owed; }
    Why Reason() const { return reason; }
    const std::string& FullScreenProgram() const { return fullScreenProgram; }

    // Smart time control. Each tick of its idle test while a period is worked, with whether the
    // spell without input has reached the rest's length: true when it counts as the rest, false
    // while the user watches a full-screen window or is on a call. A spell spent so counts from
    // the end of the watching.
    bool IdleSpellIsRest(bool reachedRestLength);
    // The idle time since the last input, as the watching leaves it.
    int32_t IdleMilliseconds(int32_t sinceInput) const;

    // How many ticks from now, with workTimeLeft on the count, may run together at the moment of
    // the last of them without a look at the desktop coming late.
    int32_t QuietTicksAllowed(int32_t workTimeLeft, bool enabled) const;

    // A working period starts, stops or is lengthened: nothing waits any more.
    void Reset();

private:
    struct Finding {
        bool settled = true;
        Why reason = Why::None;
        std::string fullScreenProgram;
    };
    // Asks the desktop now; with watchingOnly, only what keeps a spell without input from idle
    // (full screen, camera).
    Finding Look(bool watchingOnly);
    // The count goes on for the notice; `last`: the rest comes after it, whatever the desktop.
    Step Resume(bool last);
    void NoteWatching();
    void UpdateListening();

    bool listening = false;
    // The working countdown has come near its end.
    bool nearEnd = false;
    bool owed = false;
    Why reason = Why::None;
    std::string fullScreenProgram;
    // Ticks that the rest has waited, the notice's included.
    int32_t waitedTicks = 0;
    // Ticks until the next look while a rest waits, and while the user watches.
    int32_t owedLookIn = 0;
    int32_t watchLookIn = 0;
    // The notice waited: it comes when the rest does.
    bool noticeHeld = false;
    // The wait is over: the rest comes whatever the desktop tells.
    bool waitOver = false;
    // Looks in a row whose sources had not all answered yet.
    int unsettledLooks = 0;
    // The user watches a full-screen window or is on a call; when this was last seen, on the
    // tick count.
    bool watching = false;
    bool watchSeen = false;
    uint32_t watchSeenAt = 0;
};
