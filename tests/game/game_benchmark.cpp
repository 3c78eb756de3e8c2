// Time of the clock icon search and of the capture's PNG encoding for a zone
// of class "l" (249 x 30), both with the screen capture of the zone. Needs a
// display; run it on a virtual one:
//   tests/support/with-display -- build/tests/game/game_benchmark
// Reports the median of 15 repetitions of each.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "game/image.h"
#include "game/ve_window.h"
#include "platform/probes.h"
#include "testwin_client.h"
#include "zone_fixture.h"

namespace serindo {
namespace {

platform::Image g_icon;
platform::Rect g_zone;

void BM_CaptureAndSearch(benchmark::State& state) {
  for (auto _ : state) {
    std::optional<platform::Rect> found = get_loc_on_region(platform::desktop(), g_icon, g_zone);
    benchmark::DoNotOptimize(found);
    if (!found) state.SkipWithError("the clock icon was not found");
  }
}
BENCHMARK(BM_CaptureAndSearch)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

void BM_CaptureAndEncodePng(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::uint8_t> png = encode_png(platform::desktop().capture(g_zone));
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_CaptureAndEncodePng)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace serindo

int main(int argc, char** argv) {
  using namespace serindo;
  platform::prepare_process();
  g_icon = testsupport::clock_icon("clockicon.png");
  auto ppm = std::filesystem::temp_directory_path() / ("serindo-bench-zone-" + std::to_string(getpid()) + ".ppm");
  testsupport::write_ppm(testsupport::make_zone(249, 30, &g_icon, 6, 4), ppm.string());
  testsupport::TestWin win({"--title", "odin", "--geom", "400x100+100+100", "--image", ppm.string() + ":20:30"});
  std::filesystem::remove(ppm);
  g_zone = {win.shown(0).root_x + 20, win.shown(0).root_y + 30, 249, 30};
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
