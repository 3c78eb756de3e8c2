#include "recognition/chap_boss.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/const_key.h"

namespace serindo {
namespace {

// Chapter i: number i (integer), alias i + 0.5 (double), points derived from
// i, two bosses with fields the program never reads. The last element is the
// dungeon, whose points carry keys besides x and y.
Value chapter(int i) {
  Value c = Value::object();
  c[kCHAP_NO] = i;
  c[kCHAP_NAME] = "챕터" + std::to_string(i);
  c[kCHAP_ALIAS] = i + 0.5;
  c[kCLICK_POS_S] = {{kX, 100 + i}, {kY, 200 + i}};
  c[kCLICK_POS] = {{kX, 300 + i}, {kY, 400 + i}};
  c[kBOSS_LIST] = Value::array(
      {{{kBOSS_NAME, "보스" + std::to_string(i)}, {kBOSS_LEVEL, 50 + i}}, {{kBOSS_NAME, kTiw}, {kINTERVAL, 3.5}}});
  c["extra"] = {{"kept", true}};
  return c;
}

Value dungeon() {
  Value d = Value::object();
  d[kCHAP_NO] = "D";
  d[kCHAP_NAME] = "던전";
  d[kCHAP_ALIAS] = nullptr;
  d[kCLICK_POS_S] = {{"note", "own"}, {kX, 9}, {kY, 19}, {kW, 5}};
  d[kCLICK_POS] = {{kX, 29}, {"z", 1}, {kY, 39}};
  d[kBOSS_LIST] = Value::array({{{kBOSS_NAME, "던전보스"}}});
  return d;
}

Value catalogue(int chapters, bool with_dungeon = true) {
  Value c = Value::array();
  for (int i = 0; i < chapters; ++i) c.push_back(chapter(i));
  if (with_dungeon) c.push_back(dungeon());
  return c;
}

Value xy(int x, int y) { return {{kX, x}, {kY, y}}; }

struct Case {
  int max_chap;
  Value small;  // the dungeon copy's expected points
  Value large;
};

class ChapterList : public ::testing::TestWithParam<Case> {};

TEST_P(ChapterList, ChaptersThenDungeonAtTheNextChaptersPoints) {
  const Case& c = GetParam();
  const Value cat = catalogue(8);
  const auto list = get_chap_boss_info_by_charac_max_chap(c.max_chap, cat);
  ASSERT_EQ(list.size(), static_cast<std::size_t>(c.max_chap + 2));
  for (int i = 0; i <= c.max_chap; ++i) EXPECT_EQ(list[i], cat[i]) << i;

  Value want = dungeon();
  want[kCLICK_POS_S] = c.small;
  want[kCLICK_POS] = c.large;
  EXPECT_EQ(list.back(), want);
  EXPECT_EQ(list.back()[kCLICK_POS_S].dump(), c.small.dump());  // only x and y, in that order
  EXPECT_EQ(list.back()[kCLICK_POS].dump(), c.large.dump());
}

INSTANTIATE_TEST_SUITE_P(MaxChapter, ChapterList,
                         ::testing::Values(Case{0, xy(101, 201), xy(301, 401)}, Case{6, xy(107, 207), xy(307, 407)},
                                           // the dungeon's own points, without the extra keys
                                           Case{7, xy(9, 19), xy(29, 39)}));

TEST(ChapterListCopies, IndependentOfTheCatalogue) {
  const Value cat = catalogue(8);
  const Value before = cat;
  auto first = get_chap_boss_info_by_charac_max_chap(2, cat);
  first[0][kBOSS_LIST][0][kBOSS_NAME] = "바뀜";
  first[1][kCLICK_POS_S][kX] = -1;
  first[1]["extra"]["kept"] = false;
  first.back()[kCLICK_POS][kY] = -1;
  first.back()[kBOSS_LIST].clear();
  EXPECT_EQ(cat, before);
  const auto second = get_chap_boss_info_by_charac_max_chap(2, cat);
  EXPECT_EQ(second[0], before[0]);
  EXPECT_EQ(second.back()[kBOSS_LIST], before.back()[kBOSS_LIST]);
  EXPECT_EQ(second.back()[kCLICK_POS], xy(303, 403));
}

TEST(ChapterListCopies, PointValuesKeepTheirKind) {
  Value cat = catalogue(8);
  cat[1][kCLICK_POS_S][kX] = 12.0;
  cat[1][kCLICK_POS][kY] = 7u;
  const auto list = get_chap_boss_info_by_charac_max_chap(0, cat);
  EXPECT_TRUE(list.back()[kCLICK_POS_S][kX].is_number_float());
  EXPECT_TRUE(list.back()[kCLICK_POS][kY].is_number_unsigned());
}

// The message must say what was missing.
void expect_error(int max_chap, const Value& cat, const std::vector<std::string>& mentions) {
  try {
    get_chap_boss_info_by_charac_max_chap(max_chap, cat);
    ADD_FAILURE() << "no error for max chapter " << max_chap;
  } catch (const ChapBossError& e) {
    for (const auto& m : mentions) EXPECT_NE(std::string(e.what()).find(m), std::string::npos) << e.what();
  }
}

TEST(ChapterListErrors, MissingElementNamesTheIndex) {
  expect_error(7, catalogue(8, false), {"8"});  // eight chapters, no dungeon
  for (int m = 0; m <= 7; ++m) expect_error(m, Value::array(), {std::to_string(m + 1)});
  expect_error(3, catalogue(2), {"4"});
  expect_error(-1, catalogue(8), {"-1"});
  expect_error(0, Value::object(), {"1"});
}

TEST(ChapterListErrors, MissingPointOrCoordinateNamesTheField) {
  Value cat = catalogue(8);
  cat[3].erase(kCLICK_POS);
  expect_error(2, cat, {"3", "clickPos"});
  cat = catalogue(8);
  cat[3][kCLICK_POS_S].erase(kY);
  expect_error(2, cat, {"3", "clickPosSmall", "\"y\""});
  cat = catalogue(8);
  cat[3][kCLICK_POS] = "nowhere";
  expect_error(2, cat, {"clickPos"});
  cat = catalogue(8);
  cat[3] = 42;
  expect_error(2, cat, {"3"});
  cat = catalogue(8);
  cat[8] = Value::array();  // the dungeon itself is no mapping
  expect_error(2, cat, {"8"});
}

TEST(ChapterListErrors, OtherMissingFieldsAreNotRead) {
  Value cat = catalogue(8);
  cat[0].erase(kCHAP_NAME);
  cat[1].erase(kBOSS_LIST);
  cat[8].erase(kCHAP_ALIAS);
  const auto list = get_chap_boss_info_by_charac_max_chap(1, cat);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_FALSE(list.back().contains(kCHAP_ALIAS));
}

// The one test that installs: the installed catalogue starts empty.
TEST(InstalledCatalogue, StartsEmptyThenServesTheInstalledList) {
  EXPECT_TRUE(CHAPTER_BOSS_INFO_GEMSTONE.is_array());
  EXPECT_TRUE(CHAPTER_BOSS_INFO_GEMSTONE.empty());
  EXPECT_THROW(get_chap_boss_info_by_charac_max_chap(6), ChapBossError);

  install_chapter_boss_info(catalogue(8));
  EXPECT_EQ(CHAPTER_BOSS_INFO_GEMSTONE, catalogue(8));
  const auto list = get_chap_boss_info_by_charac_max_chap(6);
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list.back()[kCLICK_POS_S], xy(107, 207));

  EXPECT_THROW(install_chapter_boss_info(Value::object()), ChapBossError);
  EXPECT_EQ(CHAPTER_BOSS_INFO_GEMSTONE, catalogue(8));
}

}  // namespace
}  // namespace serindo
