/*
 * Holds the one installed catalogue and cuts from it the list a scan walks. The public name is a
 * const reference to the private object, so it shows a newly installed catalogue without being
 * rebound.
 */
#include "recognition/chap_boss.h"

#include <utility>

#include "shared/const_data.h"

namespace serindo {
namespace {

// Written only by install_chapter_boss_info (GUI thread, before any scan).
ChapterCatalogue g_chapter_boss_info;

}  // namespace

const platform::Point& ChapterEntry::click_point(std::string_view win_res_type) const {
  return win_res_type == cWIN_RES_TYPE_SMALL ? click_pos_small : click_pos;
}

const ChapterCatalogue& CHAPTER_BOSS_INFO_GEMSTONE = g_chapter_boss_info;

void install_chapter_boss_info(ChapterCatalogue catalogue) { g_chapter_boss_info = std::move(catalogue); }

std::vector<ChapterEntry> get_chap_boss_info_by_charac_max_chap(int max_chap_index) {
  return get_chap_boss_info_by_charac_max_chap(max_chap_index, CHAPTER_BOSS_INFO_GEMSTONE);
}

std::vector<ChapterEntry> get_chap_boss_info_by_charac_max_chap(int max_chap_index, const ChapterCatalogue& catalogue) {
  if (max_chap_index < 0) throw ChapBossError("최대 챕터 번호가 음수입니다: " + std::to_string(max_chap_index));
  // Widened before adding, so the largest int cannot overflow.
  const std::size_t next = static_cast<std::size_t>(max_chap_index) + 1;
  // With nine entries, index 7 gives next 8 and passes, while 8 gives 9 and throws. An empty
  // catalogue always throws here, which keeps back() below valid.
  if (next >= catalogue.size())
    throw ChapBossError("챕터 보스 정보에 " + std::to_string(next) + "번 항목이 없습니다 (항목 " +
                        std::to_string(catalogue.size()) + "개)");
  std::vector<ChapterEntry> result(catalogue.begin(), catalogue.begin() + static_cast<std::ptrdiff_t>(next));
  // For index 2 of nine entries the result is 0, 1, 2, then entry 8 with entry 3's click points.
  ChapterEntry dungeon = catalogue.back();
  dungeon.click_pos_small = catalogue[next].click_pos_small;
  dungeon.click_pos = catalogue[next].click_pos;
  result.push_back(std::move(dungeon));
  return result;
}

}  // namespace serindo
