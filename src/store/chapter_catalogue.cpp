#include "store/chapter_catalogue.h"

#include <cmath>
#include <cstdint>
#include <map>

#include "base/document_name.h"
#include "base/text.h"

#include "recognition/drawer.h"
#include "shared/const_key.h"
#include "store/value_codec.h"

namespace serindo::store {
namespace {

// A value for a message: its JSON text, cut when long, on one line and in
// its own order (control characters escaped).
std::string shown(const Value& v) {
  std::string text = v.dump(-1, ' ', false, Value::error_handler_t::replace);
  if (text.size() > 60) text = std::string(utf8_prefix(text, 60)) + "...";
  return escape_control_characters(text);
}

// A value the program keeps without reading it: its JSON text, as the store
// layer made it (the codec's reserved mappings included).
KeptValue kept(const Value& v) { return KeptValue(v.dump(-1, ' ', false, Value::error_handler_t::replace)); }

std::string in_quotes(std::string_view key) {
  std::string text = "\"";
  return text.append(key).append("\"");
}

// Where a problem lies: "챕터 보스 정보 3번 항목(\"요툰하임\"), 보스 2번(\"스림\")".
class Where {
 public:
  explicit Where(std::size_t chapter) : text_("챕터 보스 정보 " + std::to_string(chapter) + "번 항목") {}
  void named(const std::string& name) {
    text_.append("(").append(in_quotes(escape_control_characters(name))).append(")");
  }
  Where boss(std::size_t index) const {
    Where w = *this;
    w.text_ += ", 보스 " + std::to_string(index) + "번";
    return w;
  }
  [[noreturn]] void fail(std::string_view field, const std::string& problem) const {
    throw ChapBossError(text_ + ", " + in_quotes(field) + ": " + problem);
  }
  [[noreturn]] void fail(const std::string& problem) const { throw ChapBossError(text_ + ": " + problem); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

const Value& member(const Value& entry, const char* key, const Where& where) {
  const auto it = entry.find(key);
  if (it == entry.end()) where.fail(key, "값이 없습니다");
  return *it;
}

std::string text_member(const Value& entry, const char* key, const Where& where) {
  const Value& v = member(entry, key, where);
  if (!v.is_string()) where.fail(key, "텍스트가 아닙니다: " + shown(v));
  return v.get<std::string>();
}

// A coordinate in [0, limit): a whole number of any stored kind, checked
// before it is converted, so no stored number can overflow an int.
int coordinate(const Value& point, const char* key, const char* axis, int limit, const Where& where) {
  const std::string field = std::string(key) + "." + axis;
  const auto it = point.find(axis);
  if (it == point.end()) where.fail(field, "값이 없습니다");
  const Value& v = *it;
  bool inside = false;
  if (v.is_number_unsigned()) {
    inside = v.get<std::uint64_t>() < static_cast<std::uint64_t>(limit);
  } else if (v.is_number_integer()) {
    inside = v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() < limit;
  } else if (v.is_number_float()) {
    const double d = v.get<double>();
    inside = d >= 0 && d < limit && std::floor(d) == d;
  }
  if (!inside) where.fail(field, "0 이상 " + std::to_string(limit) + " 미만의 정수가 아닙니다: " + shown(v));
  return v.is_number_float() ? static_cast<int>(v.get<double>()) : static_cast<int>(v.get<std::int64_t>());
}

// "chapNumber" and "chapAlias", copied into every record of the chapter and
// written to the store as they are, of whatever kind the store gave them: a
// value the store can hold (an unsigned number at most 2^63 - 1; a mapping
// or a list that the store's encoding takes, so no list directly inside a
// list), and a text of valid UTF-8 of at most kChapterValueMaxChars
// characters without control characters.
const Value& chapter_value(const Value& entry, const char* key, const Where& where) {
  const Value& v = member(entry, key, where);
  if (v.is_object() || v.is_array()) {
    try {
      google::firestore::v1::Value encoded;
      to_store_value(v, encoded, key);
    } catch (const ValueError& e) {
      where.fail(key, std::string("저장소가 담을 수 없는 값입니다: ") + e.what());
    }
  }
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    where.fail(key, "저장소가 담을 수 없는 큰 수입니다: " + shown(v));
  if (v.is_string()) {
    const std::string& text = v.get_ref<const std::string&>();
    if (!is_valid_utf8(text)) where.fail(key, "UTF-8 텍스트가 아닙니다");
    if (utf8_length(text) > kChapterValueMaxChars)
      where.fail(key, std::to_string(kChapterValueMaxChars) + "자보다 깁니다: " + shown(v));
    if (has_control_character(text)) where.fail(key, "제어 문자가 들어 있습니다: " + shown(v));
  }
  return v;
}

// Why a boss name cannot name its record's document in the store.
std::string document_name_problem_text(DocumentNameProblem problem) {
  switch (problem) {
    case DocumentNameProblem::not_utf8:
      return "UTF-8 텍스트가 아닙니다";
    case DocumentNameProblem::empty:
      return "비어 있습니다";
    case DocumentNameProblem::too_long:
      return std::to_string(kDocumentNameMaxBytes) + "바이트보다 길어 문서 이름이 될 수 없습니다";
    case DocumentNameProblem::slash:
      return "\"/\"가 들어 있어 문서 이름이 될 수 없습니다";
    case DocumentNameProblem::dots:
      return "\".\"이나 \"..\"은 문서 이름이 될 수 없습니다";
    case DocumentNameProblem::reserved:
      return "__로 시작하고 끝나는 이름은 문서 이름으로 쓸 수 없습니다";
  }
  return "문서 이름이 될 수 없습니다";
}

platform::Point click_point(const Value& entry, const char* key, const GameWindowSize& window, const Where& where) {
  const Value& point = member(entry, key, where);
  if (!point.is_object()) where.fail(key, "좌표 매핑이 아닙니다: " + shown(point));
  return {coordinate(point, key, kX, window.width, where), coordinate(point, key, kY, window.height, where)};
}

ChapterEntry chapter_entry(const Value& entry, std::size_t index) {
  Where where(index);
  if (!entry.is_object()) where.fail("매핑이 아닙니다: " + shown(entry));
  ChapterEntry chapter;
  chapter.name = text_member(entry, kCHAP_NAME, where);
  // The name goes into every record, the clipboard timetable and the log.
  if (has_control_character(chapter.name))
    where.fail(kCHAP_NAME, "제어 문자가 들어 있습니다: " + shown(Value(chapter.name)));
  where.named(chapter.name);
  chapter.number = kept(chapter_value(entry, kCHAP_NO, where));
  chapter.alias = kept(chapter_value(entry, kCHAP_ALIAS, where));
  chapter.click_pos_small = click_point(entry, kCLICK_POS_S, kGameWindowSizeSmall, where);
  chapter.click_pos = click_point(entry, kCLICK_POS, kGameWindowSizeLarge, where);

  const Value& bosses = member(entry, kBOSS_LIST, where);
  if (!bosses.is_array()) where.fail(kBOSS_LIST, "목록이 아닙니다: " + shown(bosses));
  if (bosses.size() > kTimeZoneCount)
    where.fail(kBOSS_LIST, "보스가 " + std::to_string(bosses.size()) + "개로 시간표의 칸(" +
                               std::to_string(kTimeZoneCount) + "개)보다 많습니다");
  for (std::size_t j = 0; j < bosses.size(); ++j) {
    Where at = where.boss(j);
    const Value& boss = bosses[j];
    if (!boss.is_object()) at.fail("매핑이 아닙니다: " + shown(boss));
    std::string name = text_member(boss, kBOSS_NAME, at);
    if (const auto problem = document_name_problem(name))
      at.fail(kBOSS_NAME, document_name_problem_text(*problem) + (name.empty() ? "" : ": " + shown(Value(name))));
    // The name is its record's document id and a line of the clipboard timetable.
    if (has_control_character(name)) at.fail(kBOSS_NAME, "제어 문자가 들어 있습니다: " + shown(Value(name)));
    chapter.bosses.push_back({std::move(name)});
  }
  return chapter;
}

}  // namespace

ChapterCatalogue parse_chapter_catalogue(const Value& catalogue) {
  if (!catalogue.is_array()) throw ChapBossError("챕터 보스 정보가 목록이 아닙니다: " + shown(catalogue));
  if (catalogue.size() < 2)
    throw ChapBossError("챕터 보스 정보에 항목이 " + std::to_string(catalogue.size()) +
                        "개뿐입니다 (챕터 하나와 던전, 적어도 2개)");
  ChapterCatalogue chapters;
  chapters.reserve(catalogue.size());
  for (std::size_t i = 0; i < catalogue.size(); ++i) chapters.push_back(chapter_entry(catalogue[i], i));
  // Every boss names a document of its own: a name twice would make one
  // record overwrite the other in a scan's batch.
  std::map<std::string_view, std::string> first;  // boss name -> where it was first listed
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    Where where(i);
    where.named(chapters[i].name);
    for (std::size_t j = 0; j < chapters[i].bosses.size(); ++j) {
      const Where at = where.boss(j);
      const auto [seen, fresh] = first.emplace(chapters[i].bosses[j].name, at.text());
      if (!fresh)
        at.fail(kBOSS_NAME, shown(Value(chapters[i].bosses[j].name)) + "은(는) " + seen->second + "와 이름이 같습니다");
    }
  }
  return chapters;
}

}  // namespace serindo::store
