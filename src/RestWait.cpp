#include "RestWait.h"

#include "platform/Platform.h"

#include <algorithm>
#include <limits>

namespace {

// The desktop is listened to from this many seconds before the end of a working period: ten
// seconds before the offer of more minutes, for the sources to answer.
constexpr int32_t kListenAheadSeconds = 74;

// While a rest waits or the user watches, the desktop is looked at again this often.
constexpr int32_t kLookAgainTicks = 5;

// From a resumed count to the next end of the period: the ticks from kNoticeSeconds down to 0.
constexpr int32_t kResumeTicks = RestWait::kNoticeSeconds + 1;

// Sources that have not answered yet are waited for this many looks in a row at most.
constexpr int kMostUnsettledLooks = 3;

} // namespace

RestWait::~RestWait() {
    if (listening)
        platform::ListenForBusiness(false);
}

void RestWait::CountdownAt(int32_t secondsLeft, bool enabled) {
    if (enabled && !nearEnd && secondsLeft <= kListenAheadSeconds) {
        nearEnd = true;
        UpdateListening();
    }
}

bool RestWait::HoldsOffer(bool enabled) {
    if (!enabled || waitOver)
        return false;
    Finding found = Look(false);
    return !found.settled || found.reason != Why::None;
}

bool RestWait::HoldsNotice(bool enabled) {
    if (!enabled || waitOver)
        return false;
    // Sources that have not answered yet hold back only the offer, which comes a tick later:
    // the notice is due in this tick or not at all, and the end of the period looks again.
    Finding found = Look(false);
    noticeHeld = found.settled && found.reason != Why::None;
    return noticeHeld;
}

RestWait::Step RestWait::AtPeriodEnd(bool enabled, int32_t periodSeconds) {
    if (!enabled || waitOver)
        return Step::Rest;
    if (owed) {
        ++waitedTicks;
        // The notice and its ten seconds still fit in the longest wait.
        if (waitedTicks + kResumeTicks >= periodSeconds)
            return Resume(true);
        if (--owedLookIn > 0)
            return Step::Wait;
    }
    Finding found = Look(false);
    if (!found.settled) {
        owedLookIn = 1;
        return Step::Wait;
    }
    if (found.reason != Why::None) {
        if (!owed) {
            owed = true;
            UpdateListening();
        }
        reason = found.reason;
        fullScreenProgram = found.fullScreenProgram;
        owedLookIn = kLookAgainTicks;
        return Step::Wait;
    }
    // Where the longest wait leaves no room for another one after the notice, none comes.
    if (owed || noticeHeld)
        return Resume(waitedTicks + 2 * kResumeTicks >= periodSeconds);
    return Step::Rest;
}

RestWait::Step RestWait::Resume(bool last) {
    owed = false;
    noticeHeld = false;
    waitOver = last;
    reason = Why::None;
    fullScreenProgram.clear();
    waitedTicks += kResumeTicks;
    UpdateListening();
    return Step::Notice;
}

bool RestWait::IdleSpellIsRest(bool reachedRestLength) {
    if (watching && --watchLookIn <= 0) {
        Finding found = Look(true);
        watchLookIn = kLookAgainTicks;
        if (!found.settled) {
            watchLookIn = 1;
        } else if (found.reason == Why::None) {
            watching = false;
            UpdateListening();
        } else {
            NoteWatching();
        }
    }
    if (watching)
        return false;
    if (!reachedRestLength) {
        // What a look at the spell's end listened to ends with the spell.
        UpdateListening();
        return false;
    }
    Finding found = Look(true);
    if (!found.settled)
        return false;
    if (found.reason == Why::None) {
        UpdateListening();
        return true;
    }
    watching = true;
    watchLookIn = kLookAgainTicks;
    NoteWatching();
    return false;
}

int32_t RestWait::IdleMilliseconds(int32_t sinceInput) const {
    if (!watchSeen)
        return sinceInput;
    // The signed 32-bit difference stays right across the wrap of the millisecond count.
    const auto sinceWatching = static_cast<int32_t>(platform::GetTickCount() - watchSeenAt);
    return std::min(sinceInput, sinceWatching);
}

int32_t RestWait::QuietTicksAllowed(int32_t workTimeLeft, bool enabled) const {
    int32_t allowed = std::numeric_limits<int32_t>::max();
    if (owed)
        allowed = owedLookIn;
    if (watching)
        allowed = std::min(allowed, watchLookIn);
    // The tick that starts listening comes on time (the next tick works on workTimeLeft).
    if (enabled && !nearEnd && workTimeLeft >= kListenAheadSeconds)
        allowed = std::min(allowed, workTimeLeft - kListenAheadSeconds + 1);
    return std::max(allowed, 1);
}

void RestWait::Reset() {
    nearEnd = false;
    owed = false;
    reason = Why::None;
    fullScreenProgram.clear();
    waitedTicks = 0;
    owedLookIn = 0;
    watchLookIn = 0;
    noticeHeld = false;
    waitOver = false;
    unsettledLooks = 0;
    watching = false;
    watchSeen = false;
    UpdateListening();
}

RestWait::Finding RestWait::Look(bool watchingOnly) {
    // A look needs what is listened to: from the first look on, until nothing needs it.
    if (!listening) {
        listening = true;
        platform::ListenForBusiness(true);
    }
    const platform::BusyState state = platform::QueryBusiness();
    // Sources that have not answered are waited for a few looks in a row, not for ever.
    unsettledLooks = state.settled ? 0 : unsettledLooks + 1;
    Finding found;
    found.settled = state.settled || unsettledLooks > kMostUnsettledLooks;
    if (state.fullScreen) {
        found.reason = Why::FullScreen;
        found.fullScreenProgram = state.fullScreenProgram;
    } else if (state.doNotDisturb && !watchingOnly) {
        found.reason = Why::DoNotDisturb;
    } else if (state.cameraInUse) {
        found.reason = Why::Camera;
    }
    return found;
}

void RestWait::NoteWatching() {
    watchSeen = true;
    watchSeenAt = platform::GetTickCount();
}

void RestWait::UpdateListening() {
    const bool wanted = nearEnd || owed || noticeHeld || watching;
    if (wanted == listening)
        return;
    listening = wanted;
    platform::ListenForBusiness(wanted);
}
