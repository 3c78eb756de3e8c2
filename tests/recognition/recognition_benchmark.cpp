// Cost of reading one boss's remaining time, and of the worst texts the
// parsing accepts (4096 bytes). Run: build/tests/recognition/recognition_benchmark
#include <benchmark/benchmark.h>

#include <string>

#include "recognition/botam_record.h"
#include "recognition/chap_boss.h"
#include "recognition/timedelta.h"
#include "shared/value.h"
#include "store/chapter_catalogue.h"

namespace serindo {
namespace {

const std::string kTypical = "1일4시간30분";

void BM_FormatCheck(benchmark::State& state) {
  // DoNotOptimize keeps the result alive, so the compiler cannot drop the call being timed.
  for (auto _ : state) benchmark::DoNotOptimize(is_korean_timedelta_format(kTypical));
}
BENCHMARK(BM_FormatCheck);

void BM_Split(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(get_separated_timedelta_korean3(kTypical));
}
BENCHMARK(BM_Split);

void BM_Window(benchmark::State& state) {
  // Taken once before the loop, so reading the clock is not part of the figure.
  const LocalDateTime scan = local_now();
  // kTypical already split; the margin is "minute" because minutes are the smallest unit that text
  // names.
  const KoreanTimedelta span{1, 4, 30, 0, "minute"};
  for (auto _ : state) benchmark::DoNotOptimize(get_botam_datetime_range(scan, span));
}
BENCHMARK(BM_Window);

void BM_WholeRecordFromText(benchmark::State& state) {
  const LocalDateTime scan = local_now();
  // The chapter is built up front and lists the boss asked for below, so the loop times only the
  // way from text to record.
  const ChapterEntry chapter{KeptValue("3"), "챕터", KeptValue("3"), {1, 1}, {1, 1}, {{"티르"}}};
  for (auto _ : state) benchmark::DoNotOptimize(make_counting_down_botam_from_text(kTypical, scan, "티르", chapter));
}
BENCHMARK(BM_WholeRecordFromText);

void BM_WorstCaseWhiteSpace(benchmark::State& state) {
  // "1일" takes 4 bytes in UTF-8, so with the "x" the text ends 3 bytes under the limit. The "x"
  // belongs to no unit: the format check can refuse the text only after crossing the whole run of
  // spaces.
  const std::string text = "1일" + std::string(kMaxTimedeltaTextBytes - 8, ' ') + "x";
  for (auto _ : state) {
    benchmark::DoNotOptimize(is_korean_timedelta_format(text));
    // The split runs although the format check refuses this text; the figure is the sum of both
    // calls.
    benchmark::DoNotOptimize(get_separated_timedelta_korean3(text));
  }
}
BENCHMARK(BM_WorstCaseWhiteSpace);

void BM_WorstCaseDigits(benchmark::State& state) {
  // Digits with no unit after them. A search that started afresh at each digit would read 4096 +
  // 4095 + ... + 1, about 8.4 million digits, before finding nothing.
  const std::string text(kMaxTimedeltaTextBytes, '7');
  for (auto _ : state) {
    benchmark::DoNotOptimize(is_korean_timedelta_format(text));
    benchmark::DoNotOptimize(get_separated_timedelta_korean3(text));
  }
}
BENCHMARK(BM_WorstCaseDigits);

void BM_ChapterList(benchmark::State& state) {
  Value cat = Value::array();
  for (int i = 0; i < 9; ++i) {
    Value bosses = Value::array();
    for (int j = 0; j < 8; ++j) bosses.push_back({{"bossName", "보스"}, {"bossLevel", j}});
    cat.push_back({{"chapNumber", i},
                   {"chapName", "챕터"},
                   {"chapAlias", i},
                   {"clickPosSmall", {{"x", i}, {"y", i}}},
                   {"clickPos", {{"x", i}, {"y", i}}},
                   {"bossList", bosses}});
  }
  // Parsed once outside the loop: only the selection for maximum chapter 7 is timed, from 9
  // chapters of 8 bosses.
  const ChapterCatalogue parsed = store::parse_chapter_catalogue(cat);
  for (auto _ : state) benchmark::DoNotOptimize(get_chap_boss_info_by_charac_max_chap(7, parsed));
}
BENCHMARK(BM_ChapterList);

void BM_CatalogueCheck(benchmark::State& state) {
  Value cat = Value::array();
  for (int i = 0; i < 9; ++i) {
    Value bosses = Value::array();
    for (int j = 0; j < 8; ++j) bosses.push_back({{"bossName", "보스"}, {"bossLevel", j}});
    cat.push_back({{"chapNumber", i},
                   {"chapName", "챕터"},
                   {"chapAlias", i},
                   {"clickPosSmall", {{"x", i}, {"y", i}}},
                   {"clickPos", {{"x", i}, {"y", i}}},
                   {"bossList", bosses}});
  }
  // Here the parsing itself is timed: each pass goes through the same 9 chapters and 72 bosses and
  // also pays for freeing the parsed result.
  for (auto _ : state) benchmark::DoNotOptimize(store::parse_chapter_catalogue(cat));
}
BENCHMARK(BM_CatalogueCheck);

}  // namespace
}  // namespace serindo

// The macro defines main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
