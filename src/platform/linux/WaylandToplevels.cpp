// The windows of a wlroots compositor (sway and others), as its list of windows for panels and
// docks tells them (zwlr_foreign_toplevel_management_v1): which is active and which full screen.
// On a connection of its own, read on the GUI thread's main loop and never waited for.
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/Wayland.h"

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <algorithm>
#include <gdk/gdk.h>
#include <glib-unix.h>
#include <list>
#include <memory>
#include <string>
#include <wayland-client.h>

namespace platform {
namespace {

// A window's handle is let go with the request the protocol asks for after it has closed.
struct HandleDestroyer {
    void operator()(zwlr_foreign_toplevel_handle_v1* handle) const {
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
    }
};

class WaylandToplevels final : public BusinessSource {
public:
    explicit WaylandToplevels(wl_display* display) : display(display) {}

    ~WaylandToplevels() override {
        if (readable != 0)
            g_source_remove(readable);
        if (answerLimit != 0)
            g_source_remove(answerLimit);
        // The objects go before the connection, which the display's deleter closes.
        toplevels.clear();
        manager.reset();
        sync.reset();
        registry.reset();
    }

    WaylandToplevels(const WaylandToplevels&) = delete;
    WaylandToplevels& operator=(const WaylandToplevels&) = delete;

    void Start() {
        static const wl_registry_listener registryListener = {OnGlobal, OnGlobalRemove};
        registry.reset(wl_display_get_registry(display.get()));
        wl_registry_add_listener(registry.get(), &registryListener, this);
        AwaitAnswer(OnGlobalsKnown);
        readable = g_unix_fd_add(wl_display_get_fd(display.get()),
                                 static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                 OnReadable, this);
        answerLimit = g_timeout_add(kBusinessAnswerMs, OnAnswerLimit, this);
    }

    void Tell(BusyState& state) const override {
        state.settled = state.settled && settled;
        if (state.fullScreen)
            return;
        for (const Toplevel& toplevel : toplevels) {
            if (!toplevel.activated || !toplevel.fullScreen || toplevel.appId == ownAppId)
                continue;
            // Looked up only for a window that counts, once for each application.
            if (toplevel.appId != namedAppId) {
                namedAppId = toplevel.appId;
                programName = toplevel.appId.empty() ? "" : ProgramNameOf(toplevel.appId);
            }
            state.fullScreen = true;
            state.fullScreenProgram = programName;
            return;
        }
    }

private:
    struct Toplevel {
        std::unique_ptr<zwlr_foreign_toplevel_handle_v1, HandleDestroyer> handle;
        WaylandToplevels* owner = nullptr;
        std::string appId;
        bool activated = false;
        bool fullScreen = false;
    };

    // The compositor has answered everything sent before.
    void AwaitAnswer(void (*answered)(void*, wl_callback*, uint32_t)) {
        listener.done = answered;
        sync.reset(wl_display_sync(display.get()));
        wl_callback_add_listener(sync.get(), &listener, this);
        wl_display_flush(display.get());
    }

    static void OnGlobal(void* data, wl_registry*, uint32_t name, const char* interface,
                         uint32_t version) {
        auto& source = *static_cast<WaylandToplevels*>(data);
        if (std::string(interface) == zwlr_foreign_toplevel_manager_v1_interface.name) {
            source.managerName = name;
            source.managerVersion = version;
        }
    }
    static void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

    static void OnGlobalsKnown(void* data, wl_callback*, uint32_t) {
        auto& source = *static_cast<WaylandToplevels*>(data);
        if (source.managerName == 0) {
            source.settled = true;
            return;
        }
        static const zwlr_foreign_toplevel_manager_v1_listener managerListener = {OnToplevel,
                                                                                  OnFinished};
        source.manager.reset(static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
            source.registry.get(), source.managerName, &zwlr_foreign_toplevel_manager_v1_interface,
            std::min(source.managerVersion, 3u))));
        zwlr_foreign_toplevel_manager_v1_add_listener(source.manager.get(), &managerListener,
                                                      &source);
        // The windows there are come before the answer.
        source.AwaitAnswer(OnWindowsKnown);
    }

    static void OnWindowsKnown(void* data, wl_callback*, uint32_t) {
        static_cast<WaylandToplevels*>(data)->settled = true;
    }

    static void OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                           zwlr_foreign_toplevel_handle_v1* handle) {
        static const zwlr_foreign_toplevel_handle_v1_listener handleListener = {
            [](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}, // title
            OnAppId,
            [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}, // output_enter
            [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}, // output_leave
            OnState,
            [](void*, zwlr_foreign_toplevel_handle_v1*) {}, // done
            OnClosed,
            [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {},
        };
        auto& source = *static_cast<WaylandToplevels*>(data);
        Toplevel& toplevel = source.toplevels.emplace_back();
        toplevel.handle.reset(handle);
        toplevel.owner = &source;
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handleListener, &toplevel);
    }

    static void OnFinished(void* data, zwlr_foreign_toplevel_manager_v1*) {
        auto& source = *static_cast<WaylandToplevels*>(data);
        source.toplevels.clear();
        source.manager.reset();
    }

    static void OnAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
        static_cast<Toplevel*>(data)->appId = appId;
    }

    static void OnState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        auto& toplevel = *static_cast<Toplevel*>(data);
        toplevel.activated = false;
        toplevel.fullScreen = false;
        const auto* state = static_cast<const uint32_t*>(states->data);
        for (size_t i = 0; i < states->size / sizeof *state; ++i) {
            toplevel.activated |= state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
            toplevel.fullScreen |= state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN;
        }
    }

    static void OnClosed(void* data, zwlr_foreign_toplevel_handle_v1*) {
        auto* toplevel = static_cast<Toplevel*>(data);
        toplevel->owner->toplevels.remove_if(
            [toplevel](const Toplevel& other) { return &other == toplevel; });
    }

    static gboolean OnReadable(gint, GIOCondition condition, gpointer data) {
        auto& source = *static_cast<WaylandToplevels*>(data);
        if ((condition & G_IO_IN) != 0 && wl_display_dispatch(source.display.get()) >= 0) {
            wl_display_flush(source.display.get());
            return G_SOURCE_CONTINUE;
        }
        // The compositor has gone, and the session with it: nothing more is known.
        source.readable = 0;
        source.toplevels.clear();
        source.settled = true;
        return G_SOURCE_REMOVE;
    }

    static gboolean OnAnswerLimit(gpointer data) {
        auto& source = *static_cast<WaylandToplevels*>(data);
        source.answerLimit = 0;
        source.settled = true;
        return G_SOURCE_REMOVE;
    }

    // The connection goes last, after the objects made on it.
    std::unique_ptr<wl_display, DisplayDisconnector> display;
    WaylandObject<wl_registry> registry;
    WaylandObject<wl_callback> sync;
    wl_callback_listener listener = {nullptr};
    uint32_t managerName = 0;
    uint32_t managerVersion = 0;
    WaylandObject<zwlr_foreign_toplevel_manager_v1> manager;
    // Each element's place stays put while others come and go: the handles' events find it.
    std::list<Toplevel> toplevels;
    // The program's own windows, through XWayland, carry its X class as their application id.
    const std::string ownAppId = gdk_get_program_class() != nullptr ? gdk_get_program_class() : "";
    mutable std::string namedAppId;
    mutable std::string programName;
    bool settled = false;
    guint readable = 0;
    guint answerLimit = 0;
};

} // namespace

std::unique_ptr<BusinessSource> ListenToWaylandToplevels() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        return nullptr;
    auto source = std::make_unique<WaylandToplevels>(display);
    source->Start();
    return source;
}

} // namespace platform
