// The window's page zoom without the window: the steps, the wheel's deltas counted into
// steps, and the settings file of the profile that keeps the zoom across starts.
#include "viewing/page_zoom.h"

#include "glib_ownership.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace belmora::viewing {
namespace {

namespace fs = std::filesystem;

TEST(PageZoom, StepsMoveThroughTheLevelsAndStopAtTheEnds) {
    struct Case {
        int from;
        int direction;
        int to;
    };
    const std::vector<Case> cases{
        {100, 1, 110},
        {110, 1, 125},
        {150, 1, 175},
        {175, 1, 200},
        {200, 1, 200},
        {100, -1, 90},
        {90, -1, 80},
        {80, -1, 80},
        {125, -1, 110},
        // Between two steps (never kept, but a level from elsewhere): the next one that way.
        {130, 1, 150},
        {130, -1, 125},
        {50, 1, 80},
        {50, -1, 80},
        {300, -1, 200},
        {300, 1, 200},
        {150, 0, 150},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stepZoom(c.from, c.direction), c.to) << c.from << " by " << c.direction;
    }
}

TEST(PageZoom, TheIndicatorShowsThePercentage) {
    EXPECT_EQ(zoomLabel(150), "150%");
    EXPECT_EQ(zoomLabel(80), "80%");
}

TEST(PageZoom, WheelNotchesAreStepsAndSmoothDeltasAddUp) {
    WheelSteps wheel;
    EXPECT_EQ(wheel.add(-1.0), 1);  // a notch up zooms in
    EXPECT_EQ(wheel.add(1.0), -1);
    EXPECT_EQ(wheel.add(-2.0), 2);
    // A touchpad: a third of a notch at a time.
    EXPECT_EQ(wheel.add(-0.4), 0);
    EXPECT_EQ(wheel.add(-0.4), 0);
    EXPECT_EQ(wheel.add(-0.4), 1);
    // What is left over (0.2 up) is dropped when the turn goes the other way.
    EXPECT_EQ(wheel.add(0.9), 0);
    EXPECT_EQ(wheel.add(0.1), -1);
    EXPECT_EQ(wheel.add(-0.5), 0);
    wheel.reset();
    EXPECT_EQ(wheel.add(-0.5), 0);
    EXPECT_EQ(wheel.add(-0.5), 1);
    EXPECT_EQ(wheel.add(0.0), 0);
}

TEST(PageZoom, SettingsTextKeepsAStepAndAnythingElseIsIgnored) {
    EXPECT_EQ(parseZoom(formatSettings(150)), 150);
    EXPECT_EQ(parseZoom(formatSettings(80)), 80);
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> ignored{
        {"empty", ""},
        {"no group", "zoom-percent=150\n"},
        {"no zoom", "[window]\nother=1\n"},
        {"not a number", "[window]\nzoom-percent=大きめ\n"},
        {"not a step", "[window]\nzoom-percent=130\n"},
        {"below the steps", "[window]\nzoom-percent=10\n"},
        {"above the steps", "[window]\nzoom-percent=5000\n"},
        {"negative", "[window]\nzoom-percent=-150\n"},
        {"not a settings file", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
    };
    for (const Case& c : ignored) EXPECT_EQ(parseZoom(c.text), std::nullopt) << c.name;
    // Other keys and groups beside it are no obstacle.
    EXPECT_EQ(parseZoom("# kept by the program\n[other]\na=b\n[window]\nzoom-percent=175\nx=1\n"), 175);
}

class ZoomSettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        ErrorHolder error;
        const GCharPtr made(g_dir_make_tmp("belmora-zoom-XXXXXX", error.out()));
        ASSERT_TRUE(made) << error.message();
        folder = made.get();
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

TEST_F(ZoomSettingsFile, AWrittenZoomIsReadAtTheNextStart) {
    EXPECT_EQ(readZoom(folder), kDefaultZoom) << "no file yet";
    ASSERT_EQ(writeZoom(folder, 150), "");
    EXPECT_EQ(readZoom(folder), 150);
    ASSERT_EQ(writeZoom(folder, 90), "");
    EXPECT_EQ(readZoom(folder), 90);
    // One file, readable by the user alone, and no temporary file left beside it.
    std::vector<fs::path> entries(fs::directory_iterator(folder), fs::directory_iterator{});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front(), settingsFile(folder));
    struct stat status {};
    ASSERT_EQ(stat(settingsFile(folder).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(ZoomSettingsFile, ABrokenFileGivesTheDefaultAndIsReplacedByTheNextWrite) {
    std::ofstream(settingsFile(folder), std::ios::binary) << "[window]\nzoom-percent=9";
    EXPECT_EQ(readZoom(folder), kDefaultZoom);
    ASSERT_EQ(writeZoom(folder, 125), "");
    EXPECT_EQ(readZoom(folder), 125);
}

TEST_F(ZoomSettingsFile, AFolderThatTakesNoFileIsToldAndChangesNothing) {
    const fs::path missing = folder / "gone";
    EXPECT_NE(writeZoom(missing, 150), "");
    EXPECT_EQ(readZoom(missing), kDefaultZoom);
}

}  // namespace
}  // namespace belmora::viewing
