// White space, UTF-8, digits and percent-encoding.
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

using namespace serindo;

namespace {

const std::string kNoBreakSpace = "\xC2\xA0", kIdeographicSpace = "\xE3\x80\x80", kByteOrderMark = "\xEF\xBB\xBF";

TEST(Trim, RemovesAsciiAndPastedUnicodeBlanksAtBothEndsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"  \t\r\n", ""},
      {" 123 ", "123"},
      {kNoBreakSpace + "123" + kIdeographicSpace, "123"},
      {kByteOrderMark + "123", "123"},
      {"1 2", "1 2"},  // inside stays
      {"오딘 \xC2\xA0", "오딘"},
      {"\xC2", "\xC2"},  // a cut sequence is not a blank
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trim(in), out) << in;
}

TEST(Utf8, WellFormedOnly) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"abc", true},
      {"보스 시간", true},
      {"\xF0\x9F\x98\x80", true},   // U+1F600
      {"\xEF\xBF\xBF", true},       // U+FFFF, a non-character, is well-formed
      {"\xff\xfe", false},          // no lead byte
      {"\xed\xa0\x80", false},      // a UTF-16 surrogate
      {"\xc0\xaf", false},          // overlong "/"
      {"\xe0\x80\xaf", false},      // overlong, three bytes
      {"abc\xe2\x82", false},       // cut short
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"a\x80"
       "b",
       false},                         // a stray continuation byte
      {std::string("a\0b", 3), true},  // NUL is a character
  };
  for (const auto& [in, ok] : cases) EXPECT_EQ(is_valid_utf8(in), ok) << testing::PrintToString(in);
}

TEST(Utf8, PrefixNeverCutsASequence) {
  const std::string text = "a보스";  // 1 + 3 + 3 bytes
  EXPECT_EQ(utf8_prefix(text, 100), text);
  EXPECT_EQ(utf8_prefix(text, 7), text);
  EXPECT_EQ(utf8_prefix(text, 6), "a보");
  EXPECT_EQ(utf8_prefix(text, 4), "a보");
  EXPECT_EQ(utf8_prefix(text, 3), "a");
  EXPECT_EQ(utf8_prefix(text, 1), "a");
  EXPECT_EQ(utf8_prefix(text, 0), "");
  // Stray continuation bytes are not a sequence to keep whole.
  EXPECT_EQ(utf8_prefix(std::string(10, '\x85'), 8).size(), 5u);
}

TEST(Digits, EveryCharacterADigitAndAtLeastOne) {
  EXPECT_TRUE(is_digits("0123456789"));
  for (const char* bad : {"", " 1", "1a", "-1", "+1", "1.0", "１"}) EXPECT_FALSE(is_digits(bad)) << bad;
}

TEST(PercentEncoding, KeepsUnreservedAndTheAskedCharacters) {
  EXPECT_EQ(percent_encode("urn:ietf:params:oauth:grant-type:jwt-bearer"),
            "urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer");
  EXPECT_EQ(percent_encode("a-b.c_d~e f/g"), "a-b.c_d~e%20f%2Fg");
  EXPECT_EQ(percent_encode("projects/p/databases/(default)", "/"), "projects/p/databases/%28default%29");
  EXPECT_EQ(percent_encode("보"), "%EB%B3%B4");
  EXPECT_EQ(percent_encode(std::string("\0", 1)), "%00");
}

}  // namespace
