/*
 * Checks the text form of local times in both directions. Writing cuts to whole seconds and yields
 * nothing outside the years 1 to 9999; reading takes the exact 19-character form of a date that
 * exists, or nothing.
 */
#include "recognition/local_datetime.h"

#include <gtest/gtest.h>

#include <chrono>

namespace serindo {
namespace {

TEST(DateTimeText, RoundTripAndStrictReading) {
  // The last argument is 0.6 s in microseconds: rounding would write :10, cutting writes :09.
  const auto t = make_local_datetime(2024, 5, 1, 13, 5, 9, 600000);
  ASSERT_TRUE(t);
  EXPECT_EQ(format_botam_datetime(*t), "2024-05-01 13:05:09");
  const auto back = parse_botam_datetime("2024-05-01 13:05:09");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, std::chrono::floor<std::chrono::seconds>(*t));

  for (const char* bad : {"2024-5-01 13:05:09", "2024-05-01T13:05:09", "2024-02-30 00:00:00", "2023-02-29 00:00:00",
                          "2024-05-01 24:00:00", "2024-05-01 13:60:00", "0000-01-01 00:00:00", "2024-05-01 13:05:09 ",
                          "２024-05-01 13:05:09", ""})
    EXPECT_FALSE(parse_botam_datetime(bad)) << bad;
  EXPECT_TRUE(parse_botam_datetime("2024-02-29 23:59:59"));
}

TEST(DateTimeText, OutsideTheFourDigitYearsHasNoText) {
  using namespace std::chrono;
  EXPECT_FALSE(format_botam_datetime(LocalDateTime{kMaxBotamDateTime + seconds{1}}));
  // Just under the minimum, the cut to whole seconds must go down; going up would land on
  // 0001-01-01 00:00:00 and be written.
  EXPECT_FALSE(format_botam_datetime(LocalDateTime{kMinBotamDateTime} - microseconds{1}));
  EXPECT_EQ(format_botam_datetime(LocalDateTime{kMinBotamDateTime}), "0001-01-01 00:00:00");
  EXPECT_FALSE(make_local_datetime(10000, 1, 1, 0, 0, 0));
  EXPECT_FALSE(make_local_datetime(2024, 4, 31, 0, 0, 0));
}

TEST(DateTimeText, NowIsWritable) {
  const auto text = format_botam_datetime(local_now());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), 19u);
}

}  // namespace
}  // namespace serindo
