// The window with the focus on the X server, as the window manager names it on the root window
// (_NET_ACTIVE_WINDOW), and whether it is full screen (_NET_WM_STATE_FULLSCREEN). On an X
// connection of its own whose requests are answered on the GUI thread's main loop, never waited
// for: the root window and the focused one tell of their changes.
#include "platform/linux/LinuxPlatform.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <glib-unix.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace platform {
namespace {

// Start asks for the atoms, the last of which leads to the question for the focused window; Focus
// then asks for that window's state, process and class. OnReadable drives everything afterwards:
// events raise new questions, and replies are matched to the waiting questions in order. Tell only
// reads what has been gathered so far.
class FocusedXWindow final : public BusinessSource {
public:
    explicit FocusedXWindow(xcb_connection_t* connection) : connection(connection) {}

    // The watch on the descriptor goes before xcb_disconnect closes that descriptor. Questions
    // still waiting hold this pointer, but they are destroyed with the object and never run.
    ~FocusedXWindow() override {
        if (readable != 0)
            g_source_remove(readable);
        if (answerLimit != 0)
            g_source_remove(answerLimit);
        xcb_disconnect(connection);
    }

    FocusedXWindow(const FocusedXWindow&) = delete;
    FocusedXWindow& operator=(const FocusedXWindow&) = delete;

    void Start(int screenNumber) {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        root = screens.data->root;
        const uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Changes of the root's properties are selected before the first question, so a change of
        // focus after the answer still arrives as an event. Event masks belong to each client
        // connection, so the toolkit's own selection is left as it is.
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &propertyChanges);
        const char* const names[] = {"_NET_ACTIVE_WINDOW", "_NET_WM_STATE",
                                     "_NET_WM_STATE_FULLSCREEN", "_NET_WM_PID"};
        xcb_atom_t* const atoms[] = {&activeWindowAtom, &stateAtom, &fullScreenAtom, &pidAtom};
        for (size_t i = 0; i < 4; ++i) {
            xcb_atom_t* atom = atoms[i];
            const bool last = i == 3;
            // Replies are taken in order, so by the time the fourth arrives the other three atoms
            // have been dealt with and the focused window can be asked for. An atom whose request
            // failed stays XCB_NONE.
            Ask(xcb_intern_atom(connection, 0, strlen(names[i]), names[i]).sequence,
                [this, atom, last](void* reply) {
                    if (reply != nullptr)
                        *atom = static_cast<xcb_intern_atom_reply_t*>(reply)->atom;
                    if (last)
                        AskForFocusedWindow();
                });
        }
        // xcb only buffers requests; without the flush the server might never see them, and the
        // main loop would wait for answers to questions not sent.
        xcb_flush(connection);
        readable = g_unix_fd_add(xcb_get_file_descriptor(connection),
                                 static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                 OnReadable, this);
        answerLimit = g_timeout_add(kBusinessAnswerMs, OnAnswerLimit, this);
    }

    // A window of this very process does not count, and a full screen window already reported by
    // another source keeps its place. Settled is passed on before either test.
    void Tell(BusyState& state) const override {
        state.settled = state.settled && settled;
        if (!fullScreen || ownWindow || state.fullScreen)
            return;
        // Looked up only for a window that counts, once for each class.
        if (namedClass != windowClass) {
            namedClass = windowClass;
            programName = windowClass.empty() ? "" : ProgramNameOf(windowClass);
        }
        state.fullScreen = true;
        state.fullScreenProgram = programName;
    }

private:
    using TakeReply = std::function<void(void* reply)>;
    struct Question {
        unsigned int sequence;
        TakeReply take;
    };

    // Has to be called in the order in which the requests are made, since TakeReplies looks only
    // at the front of the queue.
    void Ask(unsigned int sequence, TakeReply take) {
        questions.push_back({sequence, std::move(take)});
    }

    // One 32-bit item is asked for, hence the test for at least 4 bytes. A failed request or a
    // missing property leaves XCB_NONE, which Focus takes as no window having the focus.
    void AskForFocusedWindow() {
        Ask(xcb_get_property(connection, 0, root, activeWindowAtom, XCB_ATOM_WINDOW, 0, 1).sequence,
            [this](void* reply) {
                xcb_window_t window = XCB_NONE;
                if (auto* property = static_cast<xcb_get_property_reply_t*>(reply);
                    property != nullptr && property->format == 32 &&
                    xcb_get_property_value_length(property) >= 4)
                    window = *static_cast<xcb_window_t*>(xcb_get_property_value(property));
                Focus(window);
            });
    }

    void Focus(xcb_window_t window) {
        // An unchanged window needs no new questions. As focused starts as XCB_NONE, a first
        // answer of no window ends here and has to settle the source; for a real window the class
        // answer does that.
        if (window == focused) {
            if (window == XCB_NONE)
                settled = true;
            return;
        }
        const uint32_t none = 0;
        const uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // A window that has gone takes the request as an error, which is of no matter.
        if (focused != XCB_NONE)
            xcb_change_window_attributes(connection, focused, XCB_CW_EVENT_MASK, &none);
        focused = window;
        // What was known of the old window is dropped at once, so until the replies come the new
        // one counts as not full screen. Settled is not taken back.
        fullScreen = false;
        ownWindow = false;
        windowClass.clear();
        if (window == XCB_NONE) {
            settled = true;
            return;
        }
        // Selected before the state is asked for, so that a change after the answer brings an
        // event and a new question.
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &propertyChanges);
        AskForState();
        // The answer is used only if the window still has the focus: when focus passes from one
        // window to another before the reply, the late answer is dropped. A window without the
        // property counts as another program's.
        Ask(xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1).sequence,
            [this, window](void* reply) {
                auto* property = static_cast<xcb_get_property_reply_t*>(reply);
                if (window == focused && property != nullptr && property->format == 32 &&
                    xcb_get_property_value_length(property) >= 4)
                    ownWindow = *static_cast<uint32_t*>(xcb_get_property_value(property)) ==
                                static_cast<uint32_t>(getpid());
            });
        // WM_CLASS holds the instance and then the class, each ending in a zero.
        Ask(xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64)
                .sequence,
            [this, window](void* reply) {
                auto* property = static_cast<xcb_get_property_reply_t*>(reply);
                if (window != focused)
                    return;
                if (property != nullptr && property->format == 8) {
                    const char* text = static_cast<const char*>(xcb_get_property_value(property));
                    const std::string both(text, xcb_get_property_value_length(property));
                    const size_t end = both.find('\0');
                    // For "view", zero, "Viewer", zero, the first zero is at 4 and the class is
                    // read from 5 up to the next zero, giving "Viewer". Without any zero the class
                    // stays empty.
                    if (end != std::string::npos)
                        windowClass = std::string(both.c_str() + end + 1);
                }
                // This is the last of the three questions Focus asks, so the state and process
                // answers have been taken already.
                settled = true;
            });
        xcb_flush(connection);
    }

    void AskForState() {
        const xcb_window_t window = focused;
        Ask(xcb_get_property(connection, 0, window, stateAtom, XCB_ATOM_ATOM, 0, 64).sequence,
            [this, window](void* reply) {
                auto* property = static_cast<xcb_get_property_reply_t*>(reply);
                if (window != focused)
                    return;
                // Reset first, so a window that has dropped the property is no longer full screen.
                // Each atom takes 4 bytes: a value of 12 bytes is three states, and one match is
                // enough.
                fullScreen = false;
                if (property == nullptr || property->format != 32)
                    return;
                const auto* states = static_cast<xcb_atom_t*>(xcb_get_property_value(property));
                const int count = xcb_get_property_value_length(property) / 4;
                for (int i = 0; i < count; ++i)
                    fullScreen = fullScreen || states[i] == fullScreenAtom;
            });
    }

    void TakeEvent(const xcb_generic_event_t& event) {
        // The top bit only marks events sent by other clients, so it is masked off. Errors of
        // unchecked requests arrive here with type 0 and are dropped by the same test.
        if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return;
        const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (change.window == root && change.atom == activeWindowAtom)
            AskForFocusedWindow();
        else if (change.window == focused && focused != XCB_NONE && change.atom == stateAtom)
            AskForState();
    }

    // Replies come in the order of the questions.
    void TakeReplies() {
        while (!questions.empty()) {
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            // Zero means that the reply has not arrived yet. A failed request counts as answered,
            // with a null reply, so each handler has to accept null.
            if (xcb_poll_for_reply(connection, questions.front().sequence, &reply, &error) == 0)
                return;
            free(error);
            // The question is moved out and erased before it runs, because its handler may call
            // Ask, which can reallocate the vector. The reply is freed right after, so handlers
            // copy what they keep.
            TakeReply take = std::move(questions.front().take);
            questions.erase(questions.begin());
            take(reply);
            free(reply);
        }
    }

    static gboolean OnReadable(gint, GIOCondition, gpointer data) {
        auto& source = *static_cast<FocusedXWindow*>(data);
        // Events are drained until none is left, since xcb may read several at once into its own
        // queue, and the descriptor does not become readable again for those.
        while (xcb_generic_event_t* event = xcb_poll_for_event(source.connection)) {
            source.TakeEvent(*event);
            free(event);
        }
        source.TakeReplies();
        // The questions that the events and replies gave rise to.
        xcb_flush(source.connection);
        if (xcb_connection_has_error(source.connection) == 0)
            return G_SOURCE_CONTINUE;
        // The server has gone, and the session with it: nothing more is known.
        source.readable = 0;
        source.fullScreen = false;
        source.settled = true;
        return G_SOURCE_REMOVE;
    }

    // Ends the wait for a slow server: the source counts as settled with what is known, and
    // replies that come later are still taken.
    static gboolean OnAnswerLimit(gpointer data) {
        auto& source = *static_cast<FocusedXWindow*>(data);
        source.answerLimit = 0;
        source.settled = true;
        return G_SOURCE_REMOVE;
    }

    // Owned by this object from construction on, and released in the destructor even after a
    // connection error.
    xcb_connection_t* const connection;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t activeWindowAtom = XCB_NONE;
    xcb_atom_t stateAtom = XCB_NONE;
    xcb_atom_t fullScreenAtom = XCB_NONE;
    xcb_atom_t pidAtom = XCB_NONE;
    std::vector<Question> questions;
    xcb_window_t focused = XCB_NONE;
    bool fullScreen = false;
    bool ownWindow = false;
    std::string windowClass;
    mutable std::string namedClass;
    mutable std::string programName;
    bool settled = false;
    guint readable = 0;
    guint answerLimit = 0;
};

} // namespace

// Returns null where the toolkit does not run on X11 or the connection fails, so the caller has to
// expect no source. The display's name is taken from the toolkit, so both talk to the same server.
std::unique_ptr<BusinessSource> ListenToFocusedXWindow() {
    Display* display = ToolkitDisplay();
    if (display == nullptr)
        return nullptr;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(DisplayString(display), &screenNumber);
    // xcb_connect reports failure through a connection object in an error state and not through
    // null, and that object has to be released as well.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    auto source = std::make_unique<FocusedXWindow>(connection);
    source->Start(screenNumber);
    return source;
}

} // namespace platform
