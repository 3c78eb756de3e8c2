// The clock icon search on the screen: a test window paints time zones, the
// search looks at the screen where they are.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/image.h"
#include "game/ve_window.h"
#include "support/temp_dir.h"
#include "testwin_client.h"
#include "zone_fixture.h"

namespace serindo {
namespace {

using testsupport::TestWin;

// PPM files of the zones for the test window, removed afterwards.
class ZoneFiles {
 public:
  std::string add(const platform::Image& zone) {
    const std::string path = dir_.file("zone-" + std::to_string(count_++) + ".ppm");
    testsupport::write_ppm(zone, path);
    return path;
  }

 private:
  testsupport::TempDir dir_{"serindo-zone"};
  int count_ = 0;
};

TEST(LocateOnScreen, FindsTheClockIconInItsZoneAndNothingElsewhere) {
  struct Class {
    const char* icon;
    int width, height;
  };
  for (Class c : {Class{"clockicon_s.png", 223, 29}, Class{"clockicon.png", 249, 30}}) {
    platform::Image icon = testsupport::clock_icon(c.icon);
    platform::Image other = testsupport::hourglass_icon(icon.width);
    ZoneFiles files;
    // Zone 0 with the icon 7 right and 5 down of the zone's corner, zone 1
    // without an icon, zone 2 with another icon.
    const platform::Point zone_at[3] = {{20, 30}, {20, 90}, {300, 30}};
    TestWin win({"--title", "timetable", "--geom", "600x200+100+100", "--bg", "1e232a", "--image",
                 files.add(testsupport::make_zone(c.width, c.height, &icon, 7, 5)) + ":20:30", "--image",
                 files.add(testsupport::make_zone(c.width, c.height, nullptr, 0, 0)) + ":20:90", "--image",
                 files.add(testsupport::make_zone(c.width, c.height, &other, 7, 5)) + ":300:30"});
    const auto& s = win.shown(0);
    auto zone = [&](int i) {
      return platform::Rect{s.root_x + zone_at[i].x, s.root_y + zone_at[i].y, c.width, c.height};
    };
    EXPECT_EQ(get_loc_on_region(platform::desktop(), icon, zone(0)),
              (platform::Rect{s.root_x + 27, s.root_y + 35, icon.width, icon.height}))
        << c.icon;
    EXPECT_EQ(get_loc_on_region(platform::desktop(), icon, zone(1)), std::nullopt) << c.icon;
    EXPECT_EQ(get_loc_on_region(platform::desktop(), icon, zone(2)), std::nullopt) << c.icon;
    // A region off the screen is a failure, not a "not found".
    EXPECT_THROW(get_loc_on_region(platform::desktop(), icon, {-5, 0, c.width, c.height}), platform::PlatformError);
  }
}

}  // namespace
}  // namespace serindo
