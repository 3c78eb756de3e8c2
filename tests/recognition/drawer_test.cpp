/*
 * Pins the screen coordinates for the window classes "s" and "l", partly as literal numbers and
 * partly as distances between tables. The time zones run column by column, and the blessed-check
 * zones are tied to the time zones below them, so moving one table without the other fails here.
 * layout_for has to hand out the same values as the separate tables, and it throws for the
 * unsupported class, which has no entry in them.
 */
#include "recognition/drawer.h"

#include <gtest/gtest.h>

#include "shared/const_data.h"
#include "shared/const_key.h"

namespace serindo {
namespace {

using platform::Point;
using platform::Rect;

TEST(Drawer, OpenAndClosePoints) {
  EXPECT_EQ(noreun_time_table_drawer.at("s"), (Point{29, 339}));
  EXPECT_EQ(noreun_time_table_drawer.at("l"), (Point{33, 372}));
  EXPECT_EQ(noreun_time_table_close_btn_drawer.at("s"), (Point{1343, 294}));
  EXPECT_EQ(noreun_time_table_close_btn_drawer.at("l"), (Point{1638, 403}));
}

TEST(Drawer, TimeZones) {
  const auto& s = time_zone_drawer.at("s");
  EXPECT_EQ(s[3], (Rect{677, 717, 223, 29}));
  EXPECT_EQ(s[4].left, 904);  // the column steps of "s" are 228, 227, 228
  EXPECT_EQ(s[7], (Rect{1132, 717, 223, 29}));
  const auto& l = time_zone_drawer.at("l");
  EXPECT_EQ(l[0], (Rect{630, 666, 249, 30}));
  EXPECT_EQ(l[5], (Rect{1144, 882, 249, 30}));
  // Column by column, the top zone of a column first.
  for (std::size_t c = 0; c < 4; ++c) {
    // Zone 2c is the upper and 2c + 1 the lower one of column c. Index 7 is thus the lower zone of
    // the last column: on "s" its top of 717 puts s[6] at 527.
    EXPECT_EQ(s[2 * c].left, s[2 * c + 1].left);
    EXPECT_EQ(s[2 * c + 1].top - s[2 * c].top, 190);
    EXPECT_EQ(l[2 * c + 1].top - l[2 * c].top, 216);
  }
}

TEST(Drawer, BlessedZonesSitAboveTheirTimeZones) {
  for (const auto& [res, gap, odin_shift] : {std::tuple{"s", 7, 7}, std::tuple{"l", 14, 6}}) {
    const auto& zones = chuck_boss_check_zone_drawer.at(res);
    const auto& tz = time_zone_drawer.at(res);
    ASSERT_EQ(zones.size(), 3u);
    // These two bosses share one rectangle, so the distances checked for kTiw hold for kThor as
    // well.
    EXPECT_EQ(zones.at(kTiw), zones.at(kThor));
    const Rect& tiw = zones.at(kTiw);
    const Rect& odin = zones.at(kOdin);
    EXPECT_EQ(tiw.left, tz[7].left + 6) << res;
    // The bottom edge is what keeps the gap: 684 + 26 = 717 - 7 on "s", 842 + 26 = 882 - 14 on
    // "l".
    EXPECT_EQ(tiw.top + tiw.height, tz[7].top - gap) << res;
    // Measured from the lower zone of the third column: 904 + 7 = 911 on "s", 1144 + 6 = 1150 on
    // "l".
    EXPECT_EQ(odin.left, tz[5].left + odin_shift) << res;
    EXPECT_EQ(odin.top, tiw.top) << res;
    EXPECT_EQ(tiw.width, 105);
    EXPECT_EQ(odin.height, 26);
  }
  EXPECT_EQ(chuck_boss_check_zone_drawer.at("s").at(kOdin), (Rect{911, 684, 105, 26}));
  EXPECT_EQ(chuck_boss_check_zone_drawer.at("l").at(kTiw), (Rect{1407, 842, 105, 26}));
}

TEST(Drawer, PerClassChoicesAndNoEntryForN) {
  EXPECT_STREQ(clock_icon_template("s"), "images/clockicon_s.png");
  EXPECT_STREQ(clock_icon_template("l"), "images/clockicon.png");

  EXPECT_FALSE(noreun_time_table_drawer.contains(cWIN_RES_TYPE_NONSUPPORT));
  EXPECT_FALSE(noreun_time_table_close_btn_drawer.contains(cWIN_RES_TYPE_NONSUPPORT));
  EXPECT_FALSE(time_zone_drawer.contains(cWIN_RES_TYPE_NONSUPPORT));
  EXPECT_FALSE(chuck_boss_check_zone_drawer.contains(cWIN_RES_TYPE_NONSUPPORT));
  EXPECT_THROW(layout_for(cWIN_RES_TYPE_NONSUPPORT), std::out_of_range);

  const NoreunLayout& s = layout_for("s");
  EXPECT_EQ(s.open, noreun_time_table_drawer.at("s"));
  EXPECT_EQ(s.time_zones, time_zone_drawer.at("s"));
  EXPECT_EQ(s.icon_template, "images/clockicon_s.png");
  EXPECT_EQ(layout_for("l").close, (Point{1638, 403}));
}

}  // namespace
}  // namespace serindo
