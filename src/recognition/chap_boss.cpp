#include "recognition/chap_boss.h"

#include "shared/const_key.h"

namespace serindo {
namespace {

// Written only by install_chapter_boss_info (GUI thread, before any scan).
Value g_chapter_boss_info = Value::array();

std::string quoted(const char* key) { return std::string("\"") + key + "\""; }

// A new point holding only x and y of element `index`'s point under `key`.
Value xy_point(const Value& entry, std::size_t index, const char* key) {
  const std::string where = "챕터 보스 정보 " + std::to_string(index) + "번 항목";
  if (!entry.is_object()) throw ChapBossError(where + "이 매핑이 아닙니다");
  const auto point = entry.find(key);
  if (point == entry.end() || !point->is_object())
    throw ChapBossError(where + "에 " + quoted(key) + " 좌표가 없습니다");
  Value xy = Value::object();
  for (const char* axis : {kX, kY}) {
    const auto v = point->find(axis);
    if (v == point->end()) throw ChapBossError(where + "의 " + quoted(key) + "에 " + quoted(axis) + " 값이 없습니다");
    xy[axis] = *v;
  }
  return xy;
}

}  // namespace

const Value& CHAPTER_BOSS_INFO_GEMSTONE = g_chapter_boss_info;

void install_chapter_boss_info(Value catalogue) {
  if (!catalogue.is_array()) throw ChapBossError("챕터 보스 정보가 목록이 아닙니다");
  g_chapter_boss_info = std::move(catalogue);
}

std::vector<Value> get_chap_boss_info_by_charac_max_chap(int max_chap_index) {
  return get_chap_boss_info_by_charac_max_chap(max_chap_index, CHAPTER_BOSS_INFO_GEMSTONE);
}

std::vector<Value> get_chap_boss_info_by_charac_max_chap(int max_chap_index, const Value& catalogue) {
  if (max_chap_index < 0) throw ChapBossError("최대 챕터 번호가 음수입니다: " + std::to_string(max_chap_index));
  const std::size_t next = static_cast<std::size_t>(max_chap_index) + 1;
  const std::size_t size = catalogue.is_array() ? catalogue.size() : 0;
  if (next >= size)
    throw ChapBossError("챕터 보스 정보에 " + std::to_string(next) + "번 항목이 없습니다 (항목 " +
                        std::to_string(size) + "개)");

  // Read the dungeon's points first, so an error leaves no half-built list.
  const Value& at_next = catalogue[next];
  Value small = xy_point(at_next, next, kCLICK_POS_S);
  Value large = xy_point(at_next, next, kCLICK_POS);

  std::vector<Value> result;
  result.reserve(next + 1);
  for (std::size_t i = 0; i < next; ++i) result.push_back(catalogue[i]);  // a Value copy is deep
  Value dungeon = catalogue[size - 1];
  if (!dungeon.is_object())
    throw ChapBossError("챕터 보스 정보 " + std::to_string(size - 1) + "번 항목(던전)이 매핑이 아닙니다");
  dungeon[kCLICK_POS_S] = std::move(small);
  dungeon[kCLICK_POS] = std::move(large);
  result.push_back(std::move(dungeon));
  return result;
}

}  // namespace serindo
