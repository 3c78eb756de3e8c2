// Prints the median time of one text recognition round trip through the local
// vision-emulator (token cached, as in a scan) and of the PNG encoding of a
// 249 x 30 capture. Run: build/tests/cloud/vision_round_trip_bench

#include <benchmark/benchmark.h>

#include <memory>
#include <opencv2/imgcodecs.hpp>

#include "cloud/service_account.h"
#include "cloud/vision_client.h"
#include "support.h"

namespace {

using namespace serindo::cloud;
namespace testsupport = serindo::testsupport;

std::unique_ptr<testsupport::TempDir> g_dir;
std::unique_ptr<testsupport::EmulatorProcess> g_emulator;
std::unique_ptr<VisionClient> g_client;

// A capture as the scan takes it: one line of remaining time on the dark timetable.
cv::Mat capture_249x30() {
  auto png = testsupport::render_text_png("1시간 30분 남음", testsupport::kNanumGothic, 16, true, 249, 30);
  return cv::imdecode(png, cv::IMREAD_COLOR);
}

void BM_PngEncodeCapture(benchmark::State& state) {
  cv::Mat capture = capture_249x30();
  std::vector<std::uint8_t> png;
  for (auto _ : state) {
    cv::imencode(".png", capture, png);
    benchmark::DoNotOptimize(png.data());
  }
}
BENCHMARK(BM_PngEncodeCapture)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_RecognitionRoundTrip(benchmark::State& state) {
  std::vector<std::uint8_t> png;
  cv::imencode(".png", capture_249x30(), png);
  g_client->detect_text(png);  // token obtained before timing
  for (auto _ : state) benchmark::DoNotOptimize(g_client->detect_text(png));
}
BENCHMARK(BM_RecognitionRoundTrip)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  g_dir = std::make_unique<testsupport::TempDir>();
  testsupport::make_key_file(g_dir->file("key.json"));
  g_emulator = std::make_unique<testsupport::EmulatorProcess>(g_dir->file("key.json"));
  ServiceAccountKey key = load_service_account_key(g_dir->file("key.json"));
  key.token_uri = g_emulator->token_url();
  VisionOptions options;
  options.endpoint = g_emulator->base_url();
  g_client = make_vision_client(key, options);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_client.reset();
  g_emulator.reset();
  return 0;
}
