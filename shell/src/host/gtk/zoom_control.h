// The page zoom of the window: Ctrl with +, − and 0 and Ctrl with the mouse wheel change
// the web view's zoom level in steps, a label over the view shows the new level for a
// moment, and the level is kept in the profile's settings file for the next start.
#pragma once

#include "viewing/page_zoom.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>

namespace belmora::host::gtk {

class ZoomControl {
public:
    // Takes the keys of `window` and the wheel over `view`, and puts the indicator into
    // `overlay`, which holds the view. The kept level applies at once.
    ZoomControl(GtkWindow* window, WebKitWebView* view, GtkOverlay* overlay, std::filesystem::path profileFolder);
    ~ZoomControl();
    ZoomControl(const ZoomControl&) = delete;
    ZoomControl& operator=(const ZoomControl&) = delete;

    // While the view prints, its page is laid out at 100 %, as on paper; the user's level
    // comes back once every print that started has ended.
    void printingStarted();
    void printingEnded();

private:
    static gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean onScroll(GtkWidget*, GdkEventScroll* event, gpointer self);
    static gboolean hideIndicator(gpointer self);
    static void onWindowDestroyed(GtkWidget*, gpointer self);
    void forgetWindow();

    void step(int direction);
    void change(int percent);
    void apply();
    void showIndicator();

    // Owned by GTK; null once the window is destroyed.
    GtkWindow* window_;
    WebKitWebView* view_;
    GtkWidget* indicator_;
    std::filesystem::path profileFolder_;
    int percent_;
    viewing::WheelSteps wheel_{};
    guint hideSource_ = 0;
    int printing_ = 0;  // prints running
};

}  // namespace belmora::host::gtk
