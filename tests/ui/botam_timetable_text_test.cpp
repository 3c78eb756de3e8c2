/*
 * Checks that botam_timetable_text sorts the caller's list by time and returns one line per
 * record. Records not later than the given moment become a fixed phrase with the place only, while
 * later ones show time, boss and place. Each test builds records from text times, passes a moment,
 * then reads both the returned text and the reordered list.
 */
#include <gtest/gtest.h>

#include "ui/botam_timetable_text.h"

namespace serindo {
namespace {

// Takes milliseconds and passes microseconds, so 600 becomes 600000. The result is dereferenced
// unchecked, so the arguments must form a real date and time.
LocalDateTime local(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  return *make_local_datetime(y, mo, d, h, mi, s, ms * 1000);
}

BotamRecord record(const std::string& when, const std::string& boss, const std::string& chap) {
  return {when, when, "minute", boss, KeptValue("2"), chap, KeptValue("\"x\""), std::nullopt};
}

TEST(BotamTimetableText, SortsStablyAndWritesBothLineKinds) {
  // The 600 ms matter: 13:05:09 is already 0.6 s past, while 13:05:10 is still 0.4 s ahead.
  const auto now = local(2024, 5, 1, 13, 5, 9, 600);
  std::vector<BotamRecord> list{
      record("2024-05-01 14:25:09", "스림", "요툰하임"),
      record("2024-05-01 13:05:09", "티르", "알브하임"),  // this very second: appearing or gone
      record("2024-05-01 13:05:10", "브로크", "니다벨리르"),
      record("2024-05-01 14:25:09", "흐룽니르", "요툰하임"),  // same time as 스림: keeps scan order
      record("2024-04-30 23:59:59", "가름", "던전"),
  };
  const std::string text = botam_timetable_text(list, now);
  EXPECT_EQ(text,
            "출현중 혹은 지나감 - 던전\n"
            "출현중 혹은 지나감 - 알브하임\n"
            "2024-05-01 13:05:10 : 브로크 - 니다벨리르\n"
            "2024-05-01 14:25:09 : 스림 - 요툰하임\n"
            "2024-05-01 14:25:09 : 흐룽니르 - 요툰하임\n");
  // The list itself is sorted in place.
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].boss_name, "가름");
  EXPECT_EQ(list[3].boss_name, "스림");
  EXPECT_EQ(list[4].boss_name, "흐룽니르");
}

TEST(BotamTimetableText, EmptyListGivesEmptyText) {
  std::vector<BotamRecord> list;
  EXPECT_EQ(botam_timetable_text(list, local_now()), "");
}

TEST(BotamTimetableText, StableForManyEqualTimes) {
  // std::sort would reorder a run this long; the scan order must survive.
  std::vector<BotamRecord> list;
  // Even numbers get 2029 and odd ones 2030, so sorting must yield b0, b2 ... b38, then b1, b3 ...
  // b39.
  for (int i = 0; i < 40; ++i)
    list.push_back(
        record(i % 2 ? "2030-01-01 00:00:00" : "2029-01-01 00:00:00", std::string("b").append(std::to_string(i)), "c"));
  const std::string text = botam_timetable_text(list, local(2024, 1, 1, 0, 0, 0));
  for (size_t i = 1; i < list.size(); ++i) {
    const auto& a = list[i - 1];
    const auto& b = list[i];
    // Skips the one step from b38 to b1, where the year changes and the number rightly drops.
    if (a.fm_datetime == b.fm_datetime) {
      EXPECT_LT(std::stoi(a.boss_name.substr(1)), std::stoi(b.boss_name.substr(1)));
    }
  }
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace serindo
