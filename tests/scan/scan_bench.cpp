// scan_bench: runs the scan worker against a running game window and a
// Vision-compatible server and prints where a scan's time goes: the fixed
// waits, the recognition round trips and everything else.
//
//   scan_bench --key auth/cloudvision.json --catalogue catalogue.json
//              [--screen 1920x1080] [--runs N]
//
// Run by tests/e2e/bench_scan.py, which starts the display, the Vision
// emulator and the game simulator (VISION_EMULATOR_HOST names the emulator).
// The working directory is the resource folder (images/ under it).

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging.h"
#include "cloud/service_account.h"
#include "cloud/vision_client.h"
#include "game/ve_window.h"
#include "recognition/botam_check_thread.h"
#include "recognition/chap_boss.h"
#include "shared/const_data.h"
#include "shared/const_key.h"
#include "support/sized_desktop.h"

using namespace serindo;
using Clock = std::chrono::steady_clock;

namespace {

// The real client, with every round trip timed.
class TimingClient : public cloud::VisionClient {
 public:
  explicit TimingClient(std::unique_ptr<cloud::VisionClient> inner) : inner_(std::move(inner)) {}
  std::optional<std::string> detect_text(const std::vector<std::uint8_t>& png) override {
    const auto start = Clock::now();
    auto text = inner_->detect_text(png);
    total += Clock::now() - start;
    ++requests;
    return text;
  }
  Clock::duration total{};
  int requests = 0;

 private:
  std::unique_ptr<cloud::VisionClient> inner_;
};

// The main window as the worker sees it: the default settings, and the
// hand-over recorded.
class BenchHost : public BotamScanHost {
 public:
  std::mutex& gui_lock() override { return lock_; }
  Snapshot snapshot_locked() override {
    Snapshot s;
    for (size_t i = 0; i < cCHAP_COUNT; ++i) s.pass[i] = cDEFAULT_BOTAM_PASS[i];
    s.max_charac_chap = 6;
    return s;
  }
  void queue_update_status_bar() override {}
  void queue_read_gui_values_for_ocr() override {}
  void queue_set_guild_interval_boss_time(std::vector<BotamRecord> list) override {
    records = list.size();
    handed_over = true;
  }
  size_t records = 0;
  bool handed_over = false;

 private:
  std::mutex lock_;
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  std::string key_path, catalogue_path;
  int width = 1920, height = 1080, runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--key")
      key_path = v;
    else if (a == "--catalogue")
      catalogue_path = v;
    else if (a == "--screen")
      std::sscanf(v.c_str(), "%dx%d", &width, &height);
    else if (a == "--runs")
      runs = std::stoi(v);
  }
  if (key_path.empty() || catalogue_path.empty()) {
    std::cerr << "usage: scan_bench --key KEY.json --catalogue CATALOGUE.json [--screen WxH] [--runs N]\n";
    return 2;
  }
  try {
    configure_logging();
    root_logger().set_level(spdlog::level::warn);  // the scan's own lines would swamp the figures
    testsupport::SizedDesktop desktop({width, height});
    std::ifstream in(catalogue_path);
    Value doc = Value::parse(in);
    install_chapter_boss_info(doc.contains(kFLD_CHAP_BOSS_LIST) ? doc[kFLD_CHAP_BOSS_LIST] : doc);
    if (reset_odin_windows(desktop).empty()) throw std::runtime_error("no game window titled odin");

    cloud::VisionOptions options;
    options.endpoint = cloud::vision_endpoint_from_environment();
    TimingClient client(cloud::make_vision_client(cloud::load_service_account_key(key_path), options));

    // Chapters the default settings scan with max chapter 6: 1 to 5 and the dungeon.
    const std::vector<ChapterEntry> chapters = get_chap_boss_info_by_charac_max_chap(6);
    int scanned = 0, bosses = 0;
    for (size_t i = 0; i < chapters.size(); ++i) {
      const size_t flag = i + 1 == chapters.size() ? cDUNGEON_CHAP_INDEX : i;
      if (cDEFAULT_BOTAM_PASS[flag]) continue;
      ++scanned;
      bosses += static_cast<int>(chapters[i].bosses.size());
    }
    // The activation wait of the window check, the snapshot wait, after opening,
    // after each chapter click, after closing.
    const double floor = 0.1 + 0.5 + 0.2 + 0.5 * scanned + 0.2;

    std::printf(
        "scan of the default scenario: %d chapters, %d bosses, floor of fixed waits %.2f s\n"
        "(the 0.1 s of the window check only when the window was not active yet)\n",
        scanned, bosses, floor);
    std::printf("%4s %9s %9s %9s %9s %10s %9s\n", "run", "wall s", "waits s", "recog s", "requests", "other s",
                "other %");
    for (int run = 1; run <= runs; ++run) {
      client.total = {};
      client.requests = 0;
      BenchHost host;
      // check_odin_window waits 0.1 s only when it has to activate the window.
      const bool active = owlist.at(0).gw_window->is_active();
      const double waits = floor - (active ? 0.1 : 0.0);
      VeBotamCheckThread worker(host, 0, desktop, &client);
      const auto start = Clock::now();
      worker.start_botam_check();
      worker.stop_botam_check();
      const double wall = seconds(Clock::now() - start);
      if (!host.handed_over) throw std::runtime_error("the scan ended without a hand-over");
      const double recog = seconds(client.total);
      const double other = wall - waits - recog;
      std::printf("%4d %9.3f %9.3f %9.3f %9d %10.3f %8.1f%%\n", run, wall, waits, recog, client.requests, other,
                  100.0 * other / wall);
      std::printf("     per boss: %.1f ms outside recognition and waits (%zu records)\n", 1000.0 * other / bosses,
                  host.records);
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "scan_bench: " << e.what() << "\n";
    return 1;
  }
}
