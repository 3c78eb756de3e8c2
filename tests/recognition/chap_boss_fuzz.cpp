// libFuzzer target for the catalogue check: any JSON text goes through
// parse_chapter_catalogue and, when it is accepted, through the chapter list
// of every max chapter. Nothing may crash or trip a sanitizer; a refusal is a
// ChapBossError, and an accepted catalogue holds only what a scan can use.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "base/document_name.h"
#include "base/text.h"
#include "recognition/chap_boss.h"
#include "recognition/drawer.h"
#include "store/chapter_catalogue.h"

namespace {

bool inside(const serindo::platform::Point& p, const serindo::GameWindowSize& window) {
  return p.x >= 0 && p.x < window.width && p.y >= 0 && p.y < window.height;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace serindo;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Value stored = Value::parse(text, nullptr, /*allow_exceptions=*/false);
  if (stored.is_discarded()) return 0;

  ChapterCatalogue catalogue;
  try {
    catalogue = store::parse_chapter_catalogue(stored);
  } catch (const ChapBossError& e) {
    // The refusal's text is one line, in its own order, for the box and the log.
    if (has_control_character(e.what())) std::abort();
    return 0;
  }
  if (catalogue.size() < 2) std::abort();
  std::set<std::string> names;
  for (const ChapterEntry& chapter : catalogue) {
    if (!inside(chapter.click_pos_small, kGameWindowSizeSmall) || !inside(chapter.click_pos, kGameWindowSizeLarge))
      std::abort();
    if (chapter.bosses.size() > kTimeZoneCount) std::abort();
    // Names hold nothing that ends, rewrites or reorders a line.
    if (has_control_character(chapter.name)) std::abort();
    for (const CatalogueBoss& boss : chapter.bosses) {
      // Every name can be its record's document id, and no name is twice.
      if (document_name_problem(boss.name)) std::abort();
      if (has_control_character(boss.name)) std::abort();
      if (!names.insert(boss.name).second) std::abort();
    }
    // Number and alias: JSON again, a text without control characters.
    for (const KeptValue* kept : {&chapter.number, &chapter.alias}) {
      const Value v = Value::parse(kept->json(), nullptr, /*allow_exceptions=*/false);
      if (v.is_discarded()) std::abort();
      if (v.is_string() && has_control_character(v.get_ref<const std::string&>())) std::abort();
    }
  }
  for (int max_chap = -1; max_chap <= 8; ++max_chap) {
    try {
      const auto list = get_chap_boss_info_by_charac_max_chap(max_chap, catalogue);
      if (list.size() != static_cast<std::size_t>(max_chap) + 2) std::abort();
      if (!(list.back().bosses == catalogue.back().bosses)) std::abort();
    } catch (const ChapBossError&) {
      if (max_chap >= 0 && static_cast<std::size_t>(max_chap) + 1 < catalogue.size()) std::abort();
    }
  }
  return 0;
}
