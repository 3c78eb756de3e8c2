/*
 * Checks the reading of Korean time spans in three stages: whether a text has the accepted shape,
 * how it splits into numbers and a margin, and which time window a span gives when added to a scan
 * time. Tables of cases drive one parameterised suite per stage. The first two stages are also
 * held against the plain expressions in testsupport, on the tables and on random texts. The window
 * tests build their spans by hand, so a failure there points at the date arithmetic and not at the
 * parsing.
 */
#include "recognition/timedelta.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "literal_patterns.h"

namespace serindo {
namespace {

using std::nullopt;
using std::string;

// The text is a C string, so its length ends at the first NUL byte. Cases with an embedded NUL
// can't go in these tables and have a test of their own that passes an explicit length.
struct FormatCase {
  const char* text;
  bool passes;
};

class FormatCheck : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatCheck, MatchesTheWholeText) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(is_korean_timedelta_format(c.text), c.passes) << c.text;
  // The plain backtracking form of the expression agrees.
  EXPECT_EQ(testsupport::literal_format_match(c.text), c.passes) << c.text;
}

// Each unit is optional, but the order is fixed: 일, 시간, 분, 초. White space may follow the place of
// a unit even when that unit is absent, which is why " 4시간" and a text of blanks alone pass.
INSTANTIATE_TEST_SUITE_P(
    Accepted, FormatCheck,
    ::testing::Values(FormatCase{"1일4시간", true}, FormatCase{"20분30초", true}, FormatCase{"1일 4시간", true},
                      FormatCase{"1일4시간 ", true}, FormatCase{" 4시간", true}, FormatCase{"", true},
                      FormatCase{"   ", true}, FormatCase{"59분", true}, FormatCase{"1시간0분", true},
                      FormatCase{"1일2시간3분4초", true}, FormatCase{"0초", true}, FormatCase{"0001분", true},
                      // full-width and Arabic-Indic digits
                      FormatCase{"１시간", true}, FormatCase{"１２분３０초", true}, FormatCase{"٣분", true},
                      // line breaks and other white space between parts
                      FormatCase{"1일\n4시간", true}, FormatCase{"1일\t4시간\r\n30분", true},
                      FormatCase{"1일\u30004시간", true}, FormatCase{"1시간\u00a030분", true},
                      FormatCase{"1일4시간\n", true}, FormatCase{"\n\n", true}));

// White space has no place before the days or after the seconds, so " 1일" and "1초 " fail although
// " 4시간" and "1일4시간 " pass. A number must touch its unit, and a unit may appear once only.
INSTANTIATE_TEST_SUITE_P(
    Rejected, FormatCheck,
    ::testing::Values(FormatCase{"1 일", false}, FormatCase{" 1일", false}, FormatCase{"4시간1일", false},
                      FormatCase{"1시간1시간", false}, FormatCase{"12", false}, FormatCase{"출현중", false},
                      FormatCase{"1시간남음", false}, FormatCase{"1초 ", false}, FormatCase{"1초\n", false},
                      FormatCase{"시간", false}, FormatCase{"1시", false}, FormatCase{"1일4시간x", false},
                      FormatCase{"-1분", false}, FormatCase{"1.5시간", false}, FormatCase{"1일,4시간", false},
                      FormatCase{"30초1분", false},
                      // a zero-width space is not white space; Roman numerals and fractions are not digits
                      FormatCase{"1일\u200b4시간", false}, FormatCase{"Ⅷ분", false}, FormatCase{"½분", false},
                      // a misread letter O among the digits
                      FormatCase{"1O분", false}));

TEST(FormatCheckBytes, InvalidUtf8AndEmbeddedNulNeverPass) {
  EXPECT_FALSE(is_korean_timedelta_format("\xff"));
  EXPECT_FALSE(is_korean_timedelta_format("1\xeb\xb6"));  // a cut "분"
  // The explicit length keeps the NUL: one byte for the digit, three for "분" and one for the
  // terminator make 5. Without it the text would shrink to "1분", which passes.
  EXPECT_FALSE(is_korean_timedelta_format(string("1분\0", 5)));
  EXPECT_FALSE(is_korean_timedelta_format(string("\0", 1)));
}

// The expected value is a filled span, in the order days, hours, minutes, seconds, margin. A split
// that returns nullopt therefore fails the comparison even where the wanted span is all zeros.
struct SplitCase {
  const char* text;
  KoreanTimedelta want;
};

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, NumbersAndMargin) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(get_separated_timedelta_korean3(c.text), c.want) << c.text;
  EXPECT_EQ(testsupport::literal_split(c.text), c.want) << c.text;
}

// The split searches for each unit anywhere in the text, so it also reads texts that the format
// check refuses. The margin is the smallest unit found, not the last one written: "30초1분" gives
// "second". A zero still counts as found, so "1시간0분" has the margin "minute". When a unit repeats,
// its last number wins, as "2시간5시간" gives 5 hours.
INSTANTIATE_TEST_SUITE_P(
    Texts, Split,
    ::testing::Values(SplitCase{"1일4시간", {1, 4, 0, 0, "hour"}}, SplitCase{"20분30초", {0, 0, 20, 30, "second"}},
                      SplitCase{"1시간0분", {0, 1, 0, 0, "minute"}}, SplitCase{"", {0, 0, 0, 0, nullopt}},
                      SplitCase{"  ", {0, 0, 0, 0, nullopt}}, SplitCase{"0초", {0, 0, 0, 0, "second"}},
                      // texts the format check rejects
                      SplitCase{"4시간1일", {1, 4, 0, 0, "hour"}}, SplitCase{"2시간5시간", {0, 5, 0, 0, "hour"}},
                      SplitCase{"30초1분", {0, 0, 1, 30, "second"}}, SplitCase{"출현중", {0, 0, 0, 0, nullopt}},
                      SplitCase{"12", {0, 0, 0, 0, nullopt}}, SplitCase{"1 일", {0, 0, 0, 0, nullopt}},
                      SplitCase{"abc3분def", {0, 0, 3, 0, "minute"}}, SplitCase{"12시간간", {0, 12, 0, 0, "hour"}},
                      SplitCase{"1시간남음", {0, 1, 0, 0, "hour"}},
                      // digits of other scripts count with their values
                      SplitCase{"１２시간", {0, 12, 0, 0, "hour"}}, SplitCase{"٣분", {0, 0, 3, 0, "minute"}},
                      SplitCase{"\U0001D7D7분", {0, 0, 9, 0, "minute"}},
                      SplitCase{"1일\n4시간\r\n5분", {1, 4, 5, 0, "minute"}},
                      SplitCase{"0000000000000000000000000007초", {0, 0, 0, 7, "second"}},
                      // the largest number that fits
                      SplitCase{"9223372036854775807일", {std::numeric_limits<std::int64_t>::max(), 0, 0, 0, "day"}},
                      // an overflowing number that a later occurrence replaces does not count
                      SplitCase{"99999999999999999999분1분", {0, 0, 1, 0, "minute"}}));

// The first number is one above the largest signed 64-bit value. One overflowing unit voids the
// whole span: in the second text the last 분 is the one that counts, and the readable 1 before it
// doesn't rescue the result.
TEST(SplitOverflow, ANumberBeyond64BitsIsUnreadable) {
  EXPECT_EQ(get_separated_timedelta_korean3("9223372036854775808일"), nullopt);
  EXPECT_EQ(get_separated_timedelta_korean3("1분99999999999999999999분"), nullopt);
  EXPECT_EQ(get_separated_timedelta_korean3("1일 99999999999999999999999999999초"), nullopt);
}

TEST(LongTexts, BoundedLengthAndLinearMatching) {
  // At the bound: 4092 zeros, "1" and "분" (3 bytes) are 4096 bytes.
  const string at_bound = string(4092, '0') + "1분";
  ASSERT_EQ(at_bound.size(), kMaxTimedeltaTextBytes);
  EXPECT_TRUE(is_korean_timedelta_format(at_bound));
  EXPECT_EQ(get_separated_timedelta_korean3(at_bound), (KoreanTimedelta{0, 0, 1, 0, "minute"}));
  // Two parts of 4 bytes and 4000 blanks make 4008 bytes, below the bound, so the long run of
  // white space really goes through the matcher.
  const string spaced = "1일" + string(4000, ' ') + "2분";
  EXPECT_TRUE(is_korean_timedelta_format(spaced));

  // The extra leading zero changes neither the shape nor the value, so the length of 4097 bytes is
  // the only ground for refusal.
  const string beyond = "0" + at_bound;
  EXPECT_FALSE(is_korean_timedelta_format(beyond));
  EXPECT_EQ(get_separated_timedelta_korean3(beyond), nullopt);

  // Inputs on which the plain expressions backtrack for minutes.
  EXPECT_FALSE(is_korean_timedelta_format(string(4095, ' ') + "x"));
  // With the final "x" the text is exactly 4096 bytes. One more byte and the length bound would
  // refuse it before any matching was exercised.
  EXPECT_FALSE(is_korean_timedelta_format(string(4095, '7') + "x"));
  // Digits without a unit belong to no number, so even 4096 of them are no overflow: the result is
  // an empty span, not nullopt.
  EXPECT_EQ(get_separated_timedelta_korean3(string(4096, '7')), (KoreanTimedelta{}));
}

// Random short texts over the characters that matter: the production matcher
// and the plain expressions must agree on every one.
TEST(PatternEquivalence, RandomShortTexts) {
  // "시" and "간" are listed beside "시간" so that the unit also turns up cut short or joined from two
  // pieces.
  const std::vector<string> pieces = {"1",  "0",  "9", "１", "٣",      "일", "시간", "시",         "간",
                                      "분", "초", " ", "\n", "\u3000", "x",  "남음", "\U0001D7D7", "-"};
  // The fixed seed gives the same texts on each run, so a mismatch can be reproduced.
  std::mt19937 rng(20241231);
  for (int n = 0; n < 20000; ++n) {
    string text;
    // Zero to eight pieces, the empty text included. The longest pieces have 6 bytes, so a text
    // stays within 48 bytes, the same limit up to which the fuzz target consults the backtracking
    // expressions.
    const int len = static_cast<int>(rng() % 9);
    for (int i = 0; i < len; ++i) text += pieces[rng() % pieces.size()];
    ASSERT_EQ(is_korean_timedelta_format(text), testsupport::literal_format_match(text)) << text;
    ASSERT_EQ(get_separated_timedelta_korean3(text), testsupport::literal_split(text)) << text;
  }
}

// The result is dereferenced unchecked, so the arguments must form a real date and time.
LocalDateTime at(int y, int mo, int d, int h, int mi, int s, int us = 0) {
  return *make_local_datetime(y, mo, d, h, mi, s, us);
}

struct WindowCase {
  const char* name;
  LocalDateTime scan;
  KoreanTimedelta span;
  const char* from;
  const char* to;
};

class Window : public ::testing::TestWithParam<WindowCase> {};

TEST_P(Window, FromAndTo) {
  const WindowCase& c = GetParam();
  const auto got = get_botam_datetime_range(c.scan, c.span);
  ASSERT_TRUE(got.has_value()) << c.name;
  EXPECT_EQ(got->from, c.from) << c.name;
  EXPECT_EQ(got->to, c.to) << c.name;
}

// "from" is the scan time plus the span with the fraction of a second cut off, and "to" is one
// margin unit later, or equal to "from" without a margin. For the carry case, 70 minutes and 75
// seconds are 1:11:15, which takes 13:05:09 to 14:16:24. In the large case, 36500 days stop 24
// days short of 2124-01-01, because 2100 has no leap day.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, Window,
    ::testing::Values(
        WindowCase{
            "59분", at(2024, 5, 1, 13, 5, 9), {0, 0, 59, 0, "minute"}, "2024-05-01 14:04:09", "2024-05-01 14:05:09"},
        WindowCase{"2일 across the year end",
                   at(2024, 12, 31, 23, 0, 0),
                   {2, 0, 0, 0, "day"},
                   "2025-01-02 23:00:00",
                   "2025-01-03 23:00:00"},
        WindowCase{"fraction of a second dropped",
                   at(2024, 5, 1, 13, 5, 9, 600000),
                   {0, 1, 20, 0, "minute"},
                   "2024-05-01 14:25:09",
                   "2024-05-01 14:26:09"},
        WindowCase{"almost a whole second dropped",
                   at(2024, 5, 1, 13, 5, 9, 999999),
                   {0, 0, 0, 0, "second"},
                   "2024-05-01 13:05:09",
                   "2024-05-01 13:05:10"},
        WindowCase{"empty text",
                   at(2024, 5, 1, 13, 5, 9, 250000),
                   {0, 0, 0, 0, nullopt},
                   "2024-05-01 13:05:09",
                   "2024-05-01 13:05:09"},
        WindowCase{
            "1일4시간", at(2024, 5, 1, 13, 5, 9), {1, 4, 0, 0, "hour"}, "2024-05-02 17:05:09", "2024-05-02 18:05:09"},
        WindowCase{"20분30초",
                   at(2024, 5, 1, 13, 5, 9),
                   {0, 0, 20, 30, "second"},
                   "2024-05-01 13:25:39",
                   "2024-05-01 13:25:40"},
        WindowCase{
            "1시간0분", at(2024, 5, 1, 13, 5, 9), {0, 1, 0, 0, "minute"}, "2024-05-01 14:05:09", "2024-05-01 14:06:09"},
        WindowCase{"numbers beyond their range carry",
                   at(2024, 5, 1, 13, 5, 9),
                   {0, 0, 70, 75, "second"},
                   "2024-05-01 14:16:24",
                   "2024-05-01 14:16:25"},
        WindowCase{"into a leap day",
                   at(2024, 2, 28, 23, 30, 0),
                   {1, 0, 0, 0, "day"},
                   "2024-02-29 23:30:00",
                   "2024-03-01 23:30:00"},
        WindowCase{"no leap day in 2023",
                   at(2023, 2, 28, 23, 30, 0),
                   {0, 1, 0, 0, "hour"},
                   "2023-03-01 00:30:00",
                   "2023-03-01 01:30:00"},
        WindowCase{"large but in range",
                   at(2024, 1, 1, 0, 0, 0),
                   {36500, 0, 0, 0, "day"},
                   "2123-12-08 00:00:00",
                   "2123-12-09 00:00:00"},
        WindowCase{"last second of the range",
                   at(9999, 12, 31, 23, 59, 58),
                   {0, 0, 0, 0, "second"},
                   "9999-12-31 23:59:58",
                   "9999-12-31 23:59:59"},
        WindowCase{"four-digit early year",
                   at(5, 3, 1, 0, 0, 0),
                   {0, 0, 0, 0, "second"},
                   "0005-03-01 00:00:00",
                   "0005-03-01 00:00:01"}));

TEST(WindowOutOfRange, IsUnreadableNotWrapped) {
  const LocalDateTime scan = at(2024, 5, 1, 13, 5, 9);
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // This many days can't be expressed in seconds within 64 bits, so the conversion itself must be
  // guarded, not just the final date.
  EXPECT_EQ(get_botam_datetime_range(scan, kMax, 0, 0, 0, "day"), nullopt);
  EXPECT_EQ(get_botam_datetime_range(scan, 0, kMax, kMax, kMax, "second"), nullopt);
  EXPECT_EQ(get_botam_datetime_range(scan, kMin, 0, 0, 0, nullopt), nullopt);
  // Three million days are about 8200 years. The sum fits 64 bits easily, so here the calendar
  // limit has to refuse it.
  EXPECT_EQ(get_botam_datetime_range(scan, 3000000, 0, 0, 0, "day"), nullopt);  // beyond year 9999
  // "from" still fits, "to" does not
  EXPECT_EQ(get_botam_datetime_range(at(9999, 12, 31, 23, 59, 59), 0, 0, 0, 0, "second"), nullopt);
  // "from" is 23:00 on the last day; one hour more would be midnight of year 10000.
  EXPECT_EQ(get_botam_datetime_range(at(9999, 12, 31, 0, 0, 0), 0, 23, 0, 0, "hour"), nullopt);
}

// The margin must be one of the exact singular words. A wrong word throws, while a span that leads
// out of range returns nullopt, so callers can tell the two apart.
TEST(WindowMargin, UnknownMarginIsACallerError) {
  EXPECT_THROW(get_botam_datetime_range(at(2024, 5, 1, 0, 0, 0), 0, 0, 1, 0, "minutes"), std::invalid_argument);
}

}  // namespace
}  // namespace serindo
