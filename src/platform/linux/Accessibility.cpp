// Screen readers reach the program through GTK's accessible (ATK) objects, which the AT-SPI bridge
// puts on the accessibility bus. The toolkit's windows are plain GTK windows, which ATK calls
// frames: the roles, and the names of controls whose label GTK does not know, are set here.
#include "platform/Platform.h"

#include <algorithm>
#include <cmath>
#include <gtk/gtk.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace platform {
namespace {

// The first widget at or under `widget` that takes the focus: the part of a composite control
// (the scale of a slider, the text view of a multi-line text) that screen readers meet.
GtkWidget* FocusablePart(GtkWidget* widget) {
    if (widget == nullptr || gtk_widget_get_can_focus(widget) || !GTK_IS_CONTAINER(widget))
        return widget;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
        GtkWidget* part = FocusablePart(GTK_WIDGET(child->data));
        if (part != nullptr && gtk_widget_get_can_focus(part))
            found = part;
    }
    g_list_free(children);
    return found != nullptr ? found : widget;
}

AtkObject* AccessibleOf(wxWindow& window) {
    GtkWidget* widget = window.IsTopLevel() ? window.GetHandle() : window.GetConnectWidget();
    widget = window.IsTopLevel() ? widget : FocusablePart(widget);
    return widget != nullptr ? gtk_widget_get_accessible(widget) : nullptr;
}

double Luminance(const GdkRGBA& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) +
           0.0722 * linear(colour.blue);
}

double Contrast(const GdkRGBA& a, const GdkRGBA& b) {
    const double lighter = std::max(Luminance(a), Luminance(b));
    const double darker = std::min(Luminance(a), Luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

// The least contrast for text, with a little to spare for the blending at the glyphs' edges.
constexpr double kReadableContrast = 4.6;

} // namespace

void KeepLinkReadable(wxWindow& link) {
    GtkWidget* button = link.GetHandle();
    GtkWidget* toplevel = gtk_widget_get_toplevel(button);
    if (button == nullptr || toplevel == nullptr)
        return;
    GtkStyleContext* style = gtk_widget_get_style_context(button);
    GdkRGBA text{};
    gtk_style_context_get_color(
        style, GtkStateFlags(gtk_style_context_get_state(style) | GTK_STATE_FLAG_LINK), &text);
    GtkStyleContext* windowStyle = gtk_widget_get_style_context(toplevel);
    GdkRGBA* background = nullptr;
    gtk_style_context_get(windowStyle, gtk_style_context_get_state(windowStyle), "background-color",
                          &background, nullptr);
    if (background == nullptr)
        return;
    const GdkRGBA window = *background;
    gdk_rgba_free(background);
    if (Contrast(text, window) >= kReadableContrast)
        return;
    // Towards white on a dark window, towards black on a light one.
    const double towards = Luminance(window) < 0.5 ? 1.0 : 0.0;
    GdkRGBA readable = text;
    for (int step = 1; step <= 20 && Contrast(readable, window) < kReadableContrast; ++step) {
        const double share = step / 20.0;
        readable.red = text.red + (towards - text.red) * share;
        readable.green = text.green + (towards - text.green) * share;
        readable.blue = text.blue + (towards - text.blue) * share;
    }
    gchar* colour = gdk_rgba_to_string(&readable);
    gchar* css = g_strdup_printf("* { color: %s; }", colour);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    // The theme colours the button's label itself, visited or not.
    for (GtkWidget* part : {button, gtk_bin_get_child(GTK_BIN(button))})
        if (part != nullptr)
            gtk_style_context_add_provider(gtk_widget_get_style_context(part),
                                           GTK_STYLE_PROVIDER(provider),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    g_object_unref(provider);
    g_free(css);
    g_free(colour);
}

void StackChildrenInTabOrder(wxWindow&) {}

void SetAccessibleRole(wxWindow& window, AccessibleRole role) {
    AtkObject* accessible = AccessibleOf(window);
    if (accessible == nullptr)
        return;
    switch (role) {
    case AccessibleRole::Dialog:
        atk_object_set_role(accessible, ATK_ROLE_DIALOG);
        break;
    case AccessibleRole::Notification:
        atk_object_set_role(accessible, ATK_ROLE_NOTIFICATION);
        break;
    case AccessibleRole::Link:
        atk_object_set_role(accessible, ATK_ROLE_LINK);
        break;
    }
}

void SetAccessibleName(wxWindow& control, const std::string& name) {
    if (AtkObject* accessible = AccessibleOf(control))
        atk_object_set_name(accessible, name.c_str());
}

void SetAccessibleDescription(wxWindow& window, const std::string& description) {
    if (AtkObject* accessible = AccessibleOf(window))
        atk_object_set_description(accessible, description.c_str());
}

// A notification is read out when it becomes visible (its showing state), with nothing more to
// tell.
void AnnounceShownWithoutFocus(wxTopLevelWindow&) {}

} // namespace platform
