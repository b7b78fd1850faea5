// The data page's export file: the web view's download of it is taken over here. The
// user picks where to save it in the system's save dialog (in the documents folder, under
// the name the page gives), and the page hears how it ended. Under WebDriver automation a
// test may name the file instead of the dialog (BELMORA_EXPORT_TO_FILE).
#pragma once

#include "glib_ownership.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <utility>

namespace belmora::host::gtk {

class ExportDownloads {
public:
    // `parent` is the window the dialog belongs to.
    explicit ExportDownloads(GtkWindow* parent);
    ~ExportDownloads();
    ExportDownloads(const ExportDownloads&) = delete;
    ExportDownloads& operator=(const ExportDownloads&) = delete;

    // Takes over the downloads of the context's web views.
    void attach(WebKitWebContext* context);
    // A download of the application's pages that `taker` takes (answering true) is not an
    // export.
    using Taker = std::function<bool(WebKitDownload* download)>;
    void passDownloadsTo(Taker taker) { taker_ = std::move(taker); }
    // For tests under automation: the file:// address written instead of asking.
    void useTestDestination(std::string uri) { testDestinationUri_ = std::move(uri); }

private:
    static void onStarted(WebKitWebContext*, WebKitDownload* download, gpointer self);
    static gboolean onDecideDestination(WebKitDownload* download, gchar* suggestedName, gpointer self);
    static void onChosen(GtkNativeDialog* dialog, gint response, gpointer download);
    static void onFailed(WebKitDownload* download, GError* error, gpointer);
    static void onFinished(WebKitDownload* download, gpointer);

    GtkWindow* parent_;
    GObjectPtr<WebKitWebContext> context_;
    std::string testDestinationUri_;
    Taker taker_;
};

}  // namespace belmora::host::gtk
