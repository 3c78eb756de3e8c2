/*
 * Turns good and damaged JSON catalogues into typed entries and cuts the list for one maximum
 * chapter out of them. The tests build a sound catalogue, change at most a few spots, pass it
 * through parse_chapter_catalogue and compare the outcome with typed entries written by hand, or
 * the refusal's message with expected fragments. The later tests hand the parsed catalogue to
 * get_chap_boss_info_by_charac_max_chap and check which entry supplies the dungeon's click points.
 * The last test works on the process-wide catalogue and must find it empty, so a test added before
 * it must not install one.
 */
#include "recognition/chap_boss.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "shared/const_key.h"
#include "shared/value.h"
#include "store/chapter_catalogue.h"

namespace serindo {
namespace {

using store::parse_chapter_catalogue;

// Numbers and texts convert to Value first, so kept_of(3) keeps the JSON text 3, while
// kept_of("D") keeps the D with its quotes.
KeptValue kept_of(const Value& v) { return KeptValue(v.dump()); }

// Chapter i: number i (integer), alias i + 0.5 (double), points derived from
// i, two bosses with fields the program never reads. The last element is the
// dungeon, whose points carry keys besides x and y.
Value chapter(int i) {
  Value c = Value::object();
  c[kCHAP_NO] = i;
  c[kCHAP_NAME] = "챕터" + std::to_string(i);
  c[kCHAP_ALIAS] = i + 0.5;
  // Each coordinate has its own hundred, so swapping x with y or the small window with the large
  // one shows up in a comparison: chapter 3 gets (103, 203) and (303, 403).
  c[kCLICK_POS_S] = {{kX, 100 + i}, {kY, 200 + i}};
  c[kCLICK_POS] = {{kX, 300 + i}, {kY, 400 + i}};
  // Value::array keeps the outer list an array, while the inner lists of key and value pairs
  // become objects.
  c[kBOSS_LIST] = Value::array({{{kBOSS_NAME, "보스" + std::to_string(i)}, {kBOSS_LEVEL, 50 + i}},
                                {{kBOSS_NAME, "둘째" + std::to_string(i)}, {kINTERVAL, 3.5}}});
  // typed_chapter has no counterpart for this, so the comparison passes only if parsing tolerates
  // unknown fields.
  c["extra"] = {{"kept", true}};
  return c;
}

Value dungeon() {
  Value d = Value::object();
  // A text as number and a null alias cover other kinds than the chapters' integers and doubles.
  d[kCHAP_NO] = "D";
  d[kCHAP_NAME] = "던전";
  d[kCHAP_ALIAS] = nullptr;
  d[kCLICK_POS_S] = {{"note", "own"}, {kX, 9}, {kY, 19}, {kW, 5}};
  d[kCLICK_POS] = {{kX, 29}, {"z", 1}, {kY, 39}};
  d[kBOSS_LIST] = Value::array({{{kBOSS_NAME, "던전보스"}}});
  return d;
}

// Without the dungeon the last element is an ordinary chapter, and parsing still accepts the list;
// the gap shows when a chapter list asks for the element after the last chapter.
Value catalogue(int chapters, bool with_dungeon = true) {
  Value c = Value::array();
  for (int i = 0; i < chapters; ++i) c.push_back(chapter(i));
  if (with_dungeon) c.push_back(dungeon());
  return c;
}

// The typed twin of chapter(i), written out by hand so that a parsing mistake cannot hide in both
// sides of a comparison. A change to the formulas in chapter() must be repeated here.
ChapterEntry typed_chapter(int i) {
  return {kept_of(i),         "챕터" + std::to_string(i), kept_of(i + 0.5),
          {100 + i, 200 + i}, {300 + i, 400 + i},         {{"보스" + std::to_string(i)}, {"둘째" + std::to_string(i)}}};
}

ChapterEntry typed_dungeon() { return {kept_of("D"), "던전", kept_of(Value()), {9, 19}, {29, 39}, {{"던전보스"}}}; }

TEST(ParsedCatalogue, HoldsTheFieldsAScanReadsWithTheirKinds) {
  const ChapterCatalogue parsed = parse_chapter_catalogue(catalogue(8));
  ASSERT_EQ(parsed.size(), 9u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(parsed[i], typed_chapter(i)) << i;
  EXPECT_EQ(parsed[8], typed_dungeon());
  EXPECT_EQ(parsed[0].number.json(), "0");  // kept as stored
  EXPECT_EQ(parsed[0].alias.json(), "0.5");
  EXPECT_EQ(parsed[8].alias.json(), "null");
  EXPECT_EQ(parsed[3].click_point("s"), (platform::Point{103, 203}));
  EXPECT_EQ(parsed[3].click_point("l"), (platform::Point{303, 403}));
}

TEST(ParsedCatalogue, PlainNumbersAndAliasesOfEveryKindAndLongNamesAreKept) {
  Value cat = catalogue(8);
  cat[1][kCHAP_NO] = true;
  // The largest number accepted although it is stored unsigned; one more, 2^63, is refused in
  // kBadEntries.
  cat[2][kCHAP_NO] = std::uint64_t{INT64_MAX};
  // Exactly at the limit: 101 characters are refused in kBadEntries.
  cat[3][kCHAP_ALIAS] = std::string(100, 'a');
  cat[4][kCHAP_ALIAS] = "니다벨리르 (3)";
  std::string name;
  for (int k = 0; k < 500; ++k) name += "가";  // 1500 bytes: the longest document name
  cat[5][kBOSS_LIST][0][kBOSS_NAME] = name;
  // Single underscores at both ends are fine; the doubled ones of __name__ are refused.
  cat[6][kBOSS_LIST][0][kBOSS_NAME] = "_x_";
  // For entries 3, 4 and 6 getting past this call is the check itself, since an exception would
  // fail the test.
  const ChapterCatalogue parsed = parse_chapter_catalogue(cat);
  EXPECT_EQ(parsed[1].number.json(), "true");
  EXPECT_EQ(parsed[2].number.json(), "9223372036854775807");
  EXPECT_EQ(parsed[5].bosses[0].name, name);
}

TEST(ParsedCatalogue, WholeNumbersOfEveryStoredKindAreCoordinates) {
  Value cat = catalogue(8);
  // A double is accepted when its value is whole; 12.5 is refused in kBadEntries.
  cat[1][kCLICK_POS_S][kX] = 12.0;
  cat[1][kCLICK_POS][kY] = 7u;
  cat[2][kCLICK_POS_S] = {{kX, 0}, {kY, 1004}};   // the small window's corners
  // y 1279 passes and 1280 is refused, so a coordinate has to be below the window's size, not
  // equal to it.
  cat[2][kCLICK_POS] = {{kX, 2047}, {kY, 1279}};  // the large window's
  const ChapterCatalogue parsed = parse_chapter_catalogue(cat);
  EXPECT_EQ(parsed[1].click_pos_small, (platform::Point{12, 201}));
  EXPECT_EQ(parsed[1].click_pos, (platform::Point{301, 7}));
  EXPECT_EQ(parsed[2].click_pos_small, (platform::Point{0, 1004}));
  EXPECT_EQ(parsed[2].click_pos, (platform::Point{2047, 1279}));
}

// One damage done to an otherwise good catalogue(8), with the fragments its refusal must contain.
// The text in what also becomes the test's name, so it must stay unique once camel_case has
// dropped spaces and punctuation.
struct Bad {
  const char* what;
  int entry;                          // the entry changed (8: the dungeon)
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*change)(Value& entry);       // how
  std::vector<std::string> mentions;  // the message names the entry, the boss and the field
};

const Bad kBadEntries[] = {
    {"click point far off",
     3,
     [](Value& e) { e[kCLICK_POS][kX] = 2147483647; },
     {"3번 항목", "챕터3", "\"clickPos.x\"", "2147483647"}},
    {"click point beyond a double's int",
     3,
     [](Value& e) { e[kCLICK_POS_S][kY] = 1e300; },
     {"3번 항목", "\"clickPosSmall.y\""}},
    {"click point negative", 0, [](Value& e) { e[kCLICK_POS_S][kX] = -1; }, {"0번 항목", "\"clickPosSmall.x\""}},
    {"click point just outside the small window",
     1,
     [](Value& e) { e[kCLICK_POS_S][kX] = 1600; },
     {"\"clickPosSmall.x\"", "1600"}},
    {"click point just outside the large window",
     1,
     [](Value& e) { e[kCLICK_POS][kY] = 1280; },
     {"\"clickPos.y\"", "1280"}},
    {"click point not whole", 2, [](Value& e) { e[kCLICK_POS][kX] = 12.5; }, {"\"clickPos.x\""}},
    {"click point a text", 2, [](Value& e) { e[kCLICK_POS][kY] = "40"; }, {"\"clickPos.y\"", "\"40\""}},
    {"click point without y", 3, [](Value& e) { e[kCLICK_POS_S].erase(kY); }, {"3번 항목", "\"clickPosSmall.y\""}},
    {"click point missing", 3, [](Value& e) { e.erase(kCLICK_POS); }, {"3번 항목", "\"clickPos\""}},
    {"click point not a mapping", 3, [](Value& e) { e[kCLICK_POS] = "nowhere"; }, {"\"clickPos\""}},
    {"dungeon's click point missing", 8, [](Value& e) { e.erase(kCLICK_POS_S); }, {"8번 항목", "던전"}},
    {"name a number", 4, [](Value& e) { e[kCHAP_NAME] = 4; }, {"4번 항목", "\"chapName\""}},
    {"name missing", 0, [](Value& e) { e.erase(kCHAP_NAME); }, {"0번 항목", "\"chapName\""}},
    {"number missing", 5, [](Value& e) { e.erase(kCHAP_NO); }, {"챕터5", "\"chapNumber\""}},
    {"alias missing", 8, [](Value& e) { e.erase(kCHAP_ALIAS); }, {"던전", "\"chapAlias\""}},
    {"boss list missing", 1, [](Value& e) { e.erase(kBOSS_LIST); }, {"챕터1", "\"bossList\""}},
    {"boss list a mapping", 1, [](Value& e) { e[kBOSS_LIST] = Value::object(); }, {"챕터1", "\"bossList\""}},
    {"nine bosses",
     6,
     [](Value& e) {
       // The chapter already has two bosses, so seven more make nine. The names b0 to b6 differ
       // from each other, which keeps the duplicate check from being the reason for the refusal.
       for (int j = 0; j < 7; ++j) e[kBOSS_LIST].push_back({{kBOSS_NAME, std::string("b").append(std::to_string(j))}});
     },
     {"챕터6", "\"bossList\"", "9개"}},
    {"boss name a number",
     2,
     [](Value& e) { e[kBOSS_LIST][1][kBOSS_NAME] = 7; },
     {"챕터2", "보스 1번", "\"bossName\""}},
    {"boss name empty", 2, [](Value& e) { e[kBOSS_LIST][0][kBOSS_NAME] = ""; }, {"챕터2", "보스 0번", "\"bossName\""}},
    {"boss name missing",
     8,
     [](Value& e) { e[kBOSS_LIST][0].erase(kBOSS_NAME); },
     {"던전", "보스 0번", "\"bossName\""}},
    {"boss not a mapping", 7, [](Value& e) { e[kBOSS_LIST][1] = "티르"; }, {"챕터7", "보스 1번"}},
    {"entry not a mapping", 3, [](Value& e) { e = 42; }, {"3번 항목"}},
    // What the store could not write or the log could not hold.
    {"number a mapping with a list in a list",
     1,
     [](Value& e) {
       // Both Value::array calls are spelled out so the inner list stays a list of its own:
       // {"n":[[1]]}.
       e[kCHAP_NO] = {{"n", Value::array({Value::array({1})})}};
     },
     {"챕터1", "\"chapNumber\""}},
    {"alias a list in a list",
     8,
     [](Value& e) {
       e[kCHAP_ALIAS] = Value::array({Value::array({1, 2})});
     },
     {"던전", "\"chapAlias\""}},
    {"number beyond what the store holds",
     2,
     [](Value& e) { e[kCHAP_NO] = std::uint64_t{1} << 63; },
     {"챕터2", "\"chapNumber\"", "9223372036854775808"}},
    {"alias with a line break",
     3,
     [](Value& e) { e[kCHAP_ALIAS] = "알브\nINFO:root:x"; },
     {"챕터3", "\"chapAlias\"", "제어 문자"}},
    {"alias too long",
     3,
     [](Value& e) { e[kCHAP_ALIAS] = std::string(101, 'a'); },
     {"챕터3", "\"chapAlias\"", "100자"}},
    {"boss name with a slash",
     2,
     [](Value& e) { e[kBOSS_LIST][0][kBOSS_NAME] = "브로크/x"; },
     {"챕터2", "보스 0번", "\"/\""}},
    {"boss name a dot", 2, [](Value& e) { e[kBOSS_LIST][0][kBOSS_NAME] = "."; }, {"챕터2", "보스 0번", "\"bossName\""}},
    {"boss name two dots", 2, [](Value& e) { e[kBOSS_LIST][1][kBOSS_NAME] = ".."; }, {"챕터2", "보스 1번"}},
    {"boss name reserved", 4, [](Value& e) { e[kBOSS_LIST][1][kBOSS_NAME] = "__name__"; }, {"챕터4", "보스 1번", "__"}},
    {"boss name over 1500 bytes",
     4,
     [](Value& e) {
       // The limit counts bytes, not characters: 501 characters of three bytes each are already
       // too long.
       std::string name;
       for (int k = 0; k < 501; ++k) name += "가";  // 1503 bytes
       e[kBOSS_LIST][0][kBOSS_NAME] = name;
     },
     {"챕터4", "보스 0번", "1500바이트"}},
    {"boss name of another chapter's boss",
     5,
     [](Value& e) { e[kBOSS_LIST][1][kBOSS_NAME] = "보스2"; },
     {"5번 항목(\"챕터5\"), 보스 1번", "2번 항목(\"챕터2\"), 보스 0번", "\"보스2\""}},
    {"boss twice in the dungeon",
     8,
     [](Value& e) {
       // The dungeon has one boss, number 0, so the copy becomes number 1. The message has to name
       // both places, the repeated one and the one that had the name first.
       e[kBOSS_LIST].push_back({{kBOSS_NAME, "던전보스"}});
     },
     {"8번 항목(\"던전\"), 보스 1번", "8번 항목(\"던전\"), 보스 0번"}},
};

// The parameterised tests run under the prefix BadEntries/, so the plain TESTs below can share the
// suite name without using this class.
class RefusedCatalogue : public ::testing::TestWithParam<Bad> {};

TEST_P(RefusedCatalogue, NamesTheEntryTheBossAndTheField) {
  const Bad& bad = GetParam();
  Value cat = catalogue(8);
  bad.change(cat[bad.entry]);
  try {
    parse_chapter_catalogue(cat);
    // Reached when parsing returned normally. An exception of another type is not caught below and
    // fails the test as well.
    ADD_FAILURE() << "accepted";
  } catch (const ChapBossError& e) {
    // Fragments are searched one by one, so their order in the message does not matter.
    for (const auto& m : bad.mentions) EXPECT_NE(std::string(e.what()).find(m), std::string::npos) << e.what();
  }
}

// "click point not whole" -> "ClickPointNotWhole": a name ctest -R can use.
std::string camel_case(std::string_view what) {
  std::string name;
  bool word_start = true;
  for (char c : what) {
    // The cast matters because the character functions are undefined for negative char values,
    // which bytes above 127 can be.
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      word_start = false;
    } else if (c != '\'') {
      // Other characters start a new word, but an apostrophe is just dropped: "dungeon's click
      // point missing" becomes DungeonsClickPointMissing.
      word_start = true;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(BadEntries, RefusedCatalogue, ::testing::ValuesIn(kBadEntries),
                         [](const auto& info) { return camel_case(info.param.what); });

// A name goes into document ids, the clipboard timetable, log lines and
// boxes: nothing in it may end a line, rewrite it or reorder it.
TEST(RefusedCatalogue, ControlCharactersInANameNameTheEntryOnOneLine) {
  const struct {
    const char* what;
    // A std::string rather than a C string, because the NUL entry would otherwise be empty.
    std::string character;
  } characters[] = {
      {"line feed", "\n"},
      {"carriage return", "\r"},
      {"escape", "\x1b"},
      {"NUL", std::string(1, '\0')},
      {"tab", "\t"},
      {"DEL", "\x7f"},
      {"C1 NEL", "\u0085"},
      {"C1 CSI", "\u009b"},
      {"line separator", "\u2028"},
      {"paragraph separator", "\u2029"},
      {"right-to-left override", "\u202e"},
      {"left-to-right embedding", "\u202a"},
      {"right-to-left isolate", "\u2067"},
      {"pop directional isolate", "\u2069"},
      {"right-to-left mark", "\u200f"},
      {"Arabic letter mark", "\u061c"},
  };
  const struct {
    const char* what;
    int entry;
    void (*name)(Value& entry, const std::string& name);
    std::vector<std::string> mentions;
  } places[] = {
      {"chapter name", 3, [](Value& e, const std::string& n) { e[kCHAP_NAME] = n; }, {"3번 항목", "\"chapName\""}},
      {"boss name",
       5,
       [](Value& e, const std::string& n) { e[kBOSS_LIST][0][kBOSS_NAME] = n; },
       {"5번 항목(\"챕터5\"), 보스 0번", "\"bossName\""}},
      {"dungeon boss name",
       8,
       [](Value& e, const std::string& n) { e[kBOSS_LIST][0][kBOSS_NAME] = n; },
       {"8번 항목(\"던전\"), 보스 0번", "\"bossName\""}},
  };
  // Three places times sixteen characters; each round starts from a fresh catalogue, so a refusal
  // can come only from the name just set.
  for (const auto& place : places)
    for (const auto& c : characters) {
      SCOPED_TRACE(std::string(place.what) + ": " + c.what);
      Value cat = catalogue(8);
      // The character sits in the middle of the name, followed by what looks like the start of a
      // log line; an unescaped line feed would make that a line of its own.
      place.name(cat[place.entry], "헬" + c.character + "INFO:root:x");
      try {
        parse_chapter_catalogue(cat);
        ADD_FAILURE() << "accepted";
      } catch (const ChapBossError& e) {
        const std::string what = e.what();
        for (const auto& m : place.mentions) EXPECT_NE(what.find(m), std::string::npos) << what;
        EXPECT_NE(what.find("제어 문자"), std::string::npos) << what;
        // The message may quote the bad name only in escaped form. The failure output escapes it
        // too, so the test log stays readable.
        EXPECT_FALSE(has_control_character(what)) << escape_control_characters(what);
      }
    }
  // Marks that only join or separate characters stay allowed.
  Value cat = catalogue(8);
  // A zero-width joiner and a no-break space.
  cat[2][kBOSS_LIST][0][kBOSS_NAME] = "헬\u200d하임\u00a0보스";
  EXPECT_NO_THROW(parse_chapter_catalogue(cat));
}

TEST(RefusedCatalogue, TooFewEntriesOrNoList) {
  // An empty list, a single valid chapter, a mapping and a text: the first two are too short, the
  // others are no lists.
  for (const Value& cat : {Value::array(), Value::array({chapter(0)}), Value::object(), Value("x")})
    EXPECT_THROW(parse_chapter_catalogue(cat), ChapBossError) << cat.dump();
  // One chapter and the dungeon are the smallest list accepted.
  EXPECT_NO_THROW(parse_chapter_catalogue(Value::array({chapter(0), dungeon()})));
}

struct Case {
  int max_chap;
  platform::Point small;  // the dungeon copy's expected points
  platform::Point large;
};

class ChapterList : public ::testing::TestWithParam<Case> {};

TEST_P(ChapterList, ChaptersThenDungeonAtTheNextChaptersPoints) {
  const Case& c = GetParam();
  const ChapterCatalogue cat = parse_chapter_catalogue(catalogue(8));
  const auto list = get_chap_boss_info_by_charac_max_chap(c.max_chap, cat);
  // Chapters 0 to max_chap make max_chap + 1 entries, and the dungeon adds one: 8 entries for max
  // chapter 6.
  ASSERT_EQ(list.size(), static_cast<std::size_t>(c.max_chap + 2));
  for (int i = 0; i <= c.max_chap; ++i) EXPECT_EQ(list[i], cat[i]) << i;

  // Number, name, alias and bosses remain the dungeon's; the two points alone come from the
  // element after max_chap.
  ChapterEntry want = typed_dungeon();
  want.click_pos_small = c.small;
  want.click_pos = c.large;
  EXPECT_EQ(list.back(), want);
}

// Max chapter 6 takes the points of chapter 7, (107, 207) and (307, 407). After chapter 7 comes
// the dungeon itself, so there its own points remain.
INSTANTIATE_TEST_SUITE_P(MaxChapter, ChapterList,
                         ::testing::Values(Case{0, {101, 201}, {301, 401}}, Case{6, {107, 207}, {307, 407}},
                                           // the dungeon's own points
                                           Case{7, {9, 19}, {29, 39}}),
                         [](const auto& info) { return "MaxChap" + std::to_string(info.param.max_chap); });

TEST(ChapterListCopies, IndependentOfTheCatalogue) {
  const ChapterCatalogue cat = parse_chapter_catalogue(catalogue(8));
  const ChapterCatalogue before = cat;
  // Deliberately not const: the edits below would reach the catalogue if the entries shared any
  // data with it.
  auto first = get_chap_boss_info_by_charac_max_chap(2, cat);
  first[0].bosses[0].name = "바뀜";
  first[1].click_pos_small.x = -1;
  first.back().click_pos.y = -1;
  first.back().bosses.clear();
  EXPECT_EQ(cat, before);
  const auto second = get_chap_boss_info_by_charac_max_chap(2, cat);
  EXPECT_EQ(second[0], before[0]);
  EXPECT_EQ(second.back().bosses, before.back().bosses);
  // Chapter 3 follows max chapter 2, so y is 403 again and not the -1 written into the first list.
  EXPECT_EQ(second.back().click_pos, (platform::Point{303, 403}));
}

// The message must say what was missing.
void expect_error(int max_chap, const ChapterCatalogue& cat, const std::vector<std::string>& mentions) {
  try {
    get_chap_boss_info_by_charac_max_chap(max_chap, cat);
    ADD_FAILURE() << "no error for max chapter " << max_chap;
  } catch (const ChapBossError& e) {
    for (const auto& m : mentions) EXPECT_NE(std::string(e.what()).find(m), std::string::npos) << e.what();
  }
}

TEST(ChapterListErrors, MissingElementNamesTheIndex) {
  expect_error(7, parse_chapter_catalogue(catalogue(8, false)), {"8"});  // eight chapters, no dungeon
  // An empty catalogue fails for each max chapter, and the index named is the one after it, where
  // the dungeon's points would come from.
  for (int m = 0; m <= 7; ++m) expect_error(m, ChapterCatalogue{}, {std::to_string(m + 1)});
  // Two chapters and the dungeon fill indexes 0 to 2, while max chapter 3 needs index 4.
  expect_error(3, parse_chapter_catalogue(catalogue(2)), {"4"});
  // Here the element after it, index 0, exists, so the negative value itself has to be refused and
  // named.
  expect_error(-1, parse_chapter_catalogue(catalogue(8)), {"-1"});
}

// The one test that installs: the installed catalogue starts empty.
TEST(InstalledCatalogue, StartsEmptyThenServesTheInstalledList) {
  EXPECT_TRUE(CHAPTER_BOSS_INFO_GEMSTONE.empty());
  // Without a catalogue argument the call reads the installed one, and an empty one is an error
  // rather than an empty list.
  EXPECT_THROW(get_chap_boss_info_by_charac_max_chap(6), ChapBossError);

  install_chapter_boss_info(parse_chapter_catalogue(catalogue(8)));
  EXPECT_EQ(CHAPTER_BOSS_INFO_GEMSTONE, parse_chapter_catalogue(catalogue(8)));
  const auto list = get_chap_boss_info_by_charac_max_chap(6);
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list.back().click_pos_small, (platform::Point{107, 207}));
}

}  // namespace
}  // namespace serindo
