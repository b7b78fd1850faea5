#include "host/gtk/zoom_control.h"

#include "glib_ownership.h"

#include <iostream>
#include <optional>
#include <utility>

namespace belmora::host::gtk {
namespace {

// How long the indicator stays after the last change.
constexpr guint kIndicatorMs = 1500;

constexpr const char* kIndicatorStyle =
    ".belmora-zoom-indicator {"
    "  padding: 12px 24px;"
    "  border-radius: 8px;"
    "  background-color: rgba(33, 33, 33, 0.85);"
    "  color: #ffffff;"
    "  font-size: 22px;"
    "  font-weight: bold;"
    "}";

GtkWidget* makeIndicator(GtkOverlay* overlay) {
    GtkWidget* label = gtk_label_new(nullptr);
    const GObjectPtr<GtkCssProvider> style(gtk_css_provider_new());
    gtk_css_provider_load_from_data(style.get(), kIndicatorStyle, -1, nullptr);
    GtkStyleContext* context = gtk_widget_get_style_context(label);
    gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(style.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_style_context_add_class(context, "belmora-zoom-indicator");
    gtk_widget_set_halign(label, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
    gtk_widget_set_no_show_all(label, TRUE);  // hidden until a change
    gtk_overlay_add_overlay(overlay, label);
    // Clicks and the wheel go through it to the page.
    gtk_overlay_set_overlay_pass_through(overlay, label, TRUE);
    return label;
}

// Ctrl alone, or with Shift (the "+" of many layouts is a shifted key).
bool controlHeld(guint state) {
    const guint held = state & gtk_accelerator_get_default_mod_mask();
    return held == GDK_CONTROL_MASK || held == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
}

// The step a key asks for with Ctrl: 1 in, -1 out, 0 back to 100 %; nothing for others.
std::optional<int> keyDirection(guint keyval) {
    switch (keyval) {
        case GDK_KEY_plus:
        case GDK_KEY_KP_Add:
        case GDK_KEY_equal:
        case GDK_KEY_semicolon:  // the unshifted key of "+" on Japanese keyboards
            return 1;
        case GDK_KEY_minus:
        case GDK_KEY_KP_Subtract:
            return -1;
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
        case GDK_KEY_KP_Insert:  // the keypad's 0 without Num Lock
            return 0;
        default:
            return std::nullopt;
    }
}

}  // namespace

ZoomControl::ZoomControl(GtkWindow* window, WebKitWebView* view, GtkOverlay* overlay,
                         std::filesystem::path profileFolder)
    : window_(window),
      view_(view),
      indicator_(makeIndicator(overlay)),
      profileFolder_(std::move(profileFolder)),
      percent_(viewing::readZoom(profileFolder_)) {
    apply();
    g_signal_connect(window_, "key-press-event", G_CALLBACK(onKeyPress), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(onWindowDestroyed), this);
    g_signal_connect(view_, "scroll-event", G_CALLBACK(onScroll), this);
}

ZoomControl::~ZoomControl() {
    forgetWindow();
}

// The window (and the view and indicator in it) goes before the program ends.
void ZoomControl::onWindowDestroyed(GtkWidget*, gpointer data) {
    static_cast<ZoomControl*>(data)->forgetWindow();
}

void ZoomControl::forgetWindow() {
    if (hideSource_ != 0) g_source_remove(hideSource_);
    hideSource_ = 0;
    if (window_ == nullptr) return;
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    window_ = nullptr;
    view_ = nullptr;
    indicator_ = nullptr;
}

void ZoomControl::printingStarted() {
    if (++printing_ == 1 && view_ != nullptr) apply();
}

void ZoomControl::printingEnded() {
    if (printing_ > 0 && --printing_ == 0 && view_ != nullptr) apply();
}

// Runs before the window hands the key to the page, so the page never sees these keys.
gboolean ZoomControl::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto& self = *static_cast<ZoomControl*>(data);
    if (!controlHeld(event->state)) return FALSE;
    const std::optional<int> direction = keyDirection(event->keyval);
    if (!direction) return FALSE;
    if (*direction == 0) self.change(viewing::kDefaultZoom);
    else self.step(*direction);
    return TRUE;
}

// Runs before the view scrolls the page: with Ctrl held the wheel zooms instead.
gboolean ZoomControl::onScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
    auto& self = *static_cast<ZoomControl*>(data);
    if (!controlHeld(event->state)) {
        self.wheel_.reset();
        return FALSE;
    }
    int steps = 0;
    switch (event->direction) {
        case GDK_SCROLL_UP:
            steps = self.wheel_.add(-1.0);
            break;
        case GDK_SCROLL_DOWN:
            steps = self.wheel_.add(1.0);
            break;
        case GDK_SCROLL_SMOOTH: {
            double dx = 0;
            double dy = 0;
            gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy);
            steps = self.wheel_.add(dy);
            if (gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(event))) self.wheel_.reset();
            break;
        }
        default:
            return TRUE;  // sideways with Ctrl: neither scroll nor zoom
    }
    for (; steps > 0; --steps) self.step(1);
    for (; steps < 0; ++steps) self.step(-1);
    return TRUE;
}

void ZoomControl::step(int direction) {
    change(viewing::stepZoom(percent_, direction));
}

// At either end the indicator still shows, so the key is seen to have arrived.
void ZoomControl::change(int percent) {
    const bool changed = percent != percent_;
    percent_ = percent;
    showIndicator();
    if (!changed) return;
    apply();
    const std::string failure = viewing::writeZoom(profileFolder_, percent_);
    if (!failure.empty())
        std::cerr << "belmora-trial: the zoom could not be kept for the next start: " << failure << '\n';
}

void ZoomControl::apply() {
    webkit_web_view_set_zoom_level(view_, printing_ > 0 ? 1.0 : percent_ / 100.0);
}

void ZoomControl::showIndicator() {
    gtk_label_set_text(GTK_LABEL(indicator_), viewing::zoomLabel(percent_).c_str());
    gtk_widget_show(indicator_);
    if (hideSource_ != 0) g_source_remove(hideSource_);
    hideSource_ = g_timeout_add(kIndicatorMs, hideIndicator, this);
}

gboolean ZoomControl::hideIndicator(gpointer data) {
    auto& self = *static_cast<ZoomControl*>(data);
    self.hideSource_ = 0;
    gtk_widget_hide(self.indicator_);
    return G_SOURCE_REMOVE;
}

}  // namespace belmora::host::gtk
