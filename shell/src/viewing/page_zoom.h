// The page zoom of the window: the steps the keys and the wheel move through, the wheel's
// smooth deltas counted into whole steps, and the profile's settings file that keeps the
// zoom across starts. Platform-free: the C++ library and GLib.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace belmora::viewing {

// The zoom levels in percent, smallest first.
inline constexpr std::array<int, 8> kZoomSteps{80, 90, 100, 110, 125, 150, 175, 200};
inline constexpr int kDefaultZoom = 100;

// The step above (`direction` > 0) or below (< 0) `percent`, kept at the ends; a level
// between two steps moves to the next one in that direction.
int stepZoom(int percent, int direction);

// The indicator's text for a level: "150%".
std::string zoomLabel(int percent);

// The wheel's movement with Ctrl held, turned into zoom steps. A notched wheel moves a
// whole step a notch; smooth deltas (touchpads, high-resolution wheels) add up until
// they make a whole notch. Up (negative deltas) zooms in.
class WheelSteps {
public:
    // Steps to take for a smooth delta: > 0 zooms in, < 0 out, 0 for now.
    int add(double deltaY);
    // Forgets a part-notch left over, as when the user lets go of Ctrl.
    void reset() { pending_ = 0; }

private:
    double pending_ = 0;
};

// The settings file's text with the zoom level.
std::string formatSettings(int percent);

// The zoom level the settings text keeps, or nothing when the text is not a settings
// file, holds no zoom or holds a level that is not one of the steps.
std::optional<int> parseZoom(std::string_view text);

// The settings file in the profile folder.
std::filesystem::path settingsFile(const std::filesystem::path& profileFolder);

// The zoom level kept in the profile folder; the default when there is no file or its
// content is not usable.
int readZoom(const std::filesystem::path& profileFolder);

// Keeps the zoom level in the profile folder, replacing the file whole (written under a
// temporary name and renamed, readable by the user alone). Answers why it failed, or an
// empty text.
std::string writeZoom(const std::filesystem::path& profileFolder, int percent);

}  // namespace belmora::viewing
