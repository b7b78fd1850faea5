// Ownership of GLib and GObject values. Only GLib and GObject are needed, so that the
// window host and the loopback server (which does not link GTK) share one scheme;
// handles of other libraries take the same template next to their use, e.g.
// `Owned<GtkPaperSize, gtk_paper_size_free>`.
#pragma once

#include <glib-object.h>

#include <memory>

namespace belmora {

// Frees a value through the library's own function for it.
template <auto Free>
struct Deleter {
    void operator()(auto* value) const { Free(value); }
};

template <typename T, auto Free>
using Owned = std::unique_ptr<T, Deleter<Free>>;

template <typename T>
using GObjectPtr = Owned<T, g_object_unref>;
using GBytesPtr = Owned<GBytes, g_bytes_unref>;
using GCharPtr = Owned<gchar, g_free>;
using MainLoopPtr = Owned<GMainLoop, g_main_loop_unref>;

// The error of a GLib call, freed with the holder:
//     ErrorHolder error;
//     if (!g_foo(..., error.out())) report(error.message());
class ErrorHolder {
public:
    ErrorHolder() = default;
    ~ErrorHolder() { g_clear_error(&error_); }
    ErrorHolder(const ErrorHolder&) = delete;
    ErrorHolder& operator=(const ErrorHolder&) = delete;

    // GLib requires an empty slot: an error kept from an earlier call is dropped, so one
    // holder can serve a sequence of calls.
    GError** out() {
        g_clear_error(&error_);
        return &error_;
    }
    explicit operator bool() const { return error_ != nullptr; }
    bool matches(GQuark domain, gint code) const { return g_error_matches(error_, domain, code); }
    // A call may fail without saying why.
    const char* message() const { return error_ != nullptr ? error_->message : "unknown error"; }

private:
    GError* error_ = nullptr;
};

}  // namespace belmora
