/*
 * Moves a zoom level along a fixed list of steps, gathers wheel movement into whole steps, and
 * stores the level in a small key file. Reading accepts only levels from the list and otherwise
 * gives the default, so a damaged or hand-edited file cannot set an odd zoom.
 */
#include "viewing/page_zoom.h"

#include "glib_ownership.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace belmora::viewing {
namespace {

using KeyFilePtr = Owned<GKeyFile, g_key_file_unref>;

constexpr const char* kSettingsName = "settings.ini";
constexpr const char* kGroup = "window";
constexpr const char* kZoomKey = "zoom-percent";

bool isStep(int percent) {
    return std::find(kZoomSteps.begin(), kZoomSteps.end(), percent) != kZoomSteps.end();
}

}  // namespace

int stepZoom(int percent, int direction) {
    if (direction > 0) {
        // upper_bound finds the first step greater than percent: 100 and 105 both give 110, and
        // 200 stays 200.
        const auto next = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), percent);
        return next == kZoomSteps.end() ? kZoomSteps.back() : *next;
    }
    if (direction < 0) {
        // lower_bound finds the first step not below percent, and the one before it is the answer:
        // 100 gives 90, 105 gives 100, and 80 stays 80.
        const auto next = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), percent);
        return next == kZoomSteps.begin() ? kZoomSteps.front() : *std::prev(next);
    }
    return percent;
}

std::string zoomLabel(int percent) {
    return std::to_string(percent) + "%";
}

int WheelSteps::add(double deltaY) {
    // A NaN added to pending_ would stay there and spoil later sums.
    if (!std::isfinite(deltaY)) return 0;
    // A turn the other way starts afresh rather than first undoing what was left over.
    if ((pending_ > 0 && deltaY < 0) || (pending_ < 0 && deltaY > 0)) pending_ = 0;
    pending_ += deltaY;
    // trunc rounds toward zero, so both directions behave alike. Deltas of 0.75 and 0.5 add up to
    // 1.25: the answer is -1, one step out, and 0.25 waits for the next event.
    const double whole = std::trunc(pending_);
    pending_ -= whole;
    return -static_cast<int>(whole);
}

std::string formatSettings(int percent) {
    const KeyFilePtr file(g_key_file_new());
    g_key_file_set_integer(file.get(), kGroup, kZoomKey, percent);
    const GCharPtr text(g_key_file_to_data(file.get(), nullptr, nullptr));
    return text.get();
}

std::optional<int> parseZoom(std::string_view text) {
    const KeyFilePtr file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
    ErrorHolder error;
    const int percent = g_key_file_get_integer(file.get(), kGroup, kZoomKey, error.out());
    // A missing or non-numeric value sets error; a proper number such as 105 is refused because it
    // is no step.
    if (error || !isStep(percent)) return std::nullopt;
    return percent;
}

std::filesystem::path settingsFile(const std::filesystem::path& profileFolder) {
    return profileFolder / kSettingsName;
}

int readZoom(const std::filesystem::path& profileFolder) {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(settingsFile(profileFolder).c_str(), &contents, &length, nullptr)) return kDefaultZoom;
    // GLib allocated the buffer, so it gets an owner as soon as the read has succeeded. The length
    // goes along, so the text is not cut at a zero byte.
    const GCharPtr text(contents);
    return parseZoom(std::string_view(text.get(), length)).value_or(kDefaultZoom);
}

std::string writeZoom(const std::filesystem::path& profileFolder, int percent) {
    const std::string text = formatSettings(percent);
    ErrorHolder error;
    // The profile folder must exist already, as this call creates the file but no folders.
    if (!g_file_set_contents_full(settingsFile(profileFolder).c_str(), text.data(), static_cast<gssize>(text.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0600, error.out())) {
        return error.message();
    }
    return {};
}

}  // namespace belmora::viewing
