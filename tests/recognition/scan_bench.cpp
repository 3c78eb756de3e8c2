// scan_bench: runs the scan worker against a running game window and a
// Vision-compatible server and prints where a scan's time goes: the fixed
// waits, the recognition round trips and everything else.
//
//   scan_bench --key auth/cloudvision.json --catalogue catalogue.json
//              [--screen 1920x1080] [--runs N] [--endpoint https://127.0.0.1:PORT --ca CERT.pem]
//              [--relay http://127.0.0.1:PORT --server-id ID --code CODE]
//
// Run by tests/e2e/bench_scan.py, which starts the display, the Vision
// emulator and the game simulator (VISION_EMULATOR_HOST names the emulator).
// The working directory is the resource folder (images/ under it).
//
// Each run scans with a fresh recognition client, as the first scan after the
// program started would, but with its token already fetched and its
// connection open (one request before the scan). The emulator's counts before
// and after tell how many connections, requests and images the run took.
// --endpoint sends the requests there instead (the emulator's HTTPS / HTTP/2
// port, trusting --ca); the counts still come from VISION_EMULATOR_HOST.
// --relay recognises through serindo-relay instead (relay mode: the relay's
// Recognize, for the guild --server-id with --code; no key is needed), with a
// fresh channel each run; the counts are then of the relay's requests to the
// emulator.
//
// Before each run, two round trips are measured on the fresh client's open
// connection (median of 3 each), with copies of one capture of text: a request
// with as many images as the last chapter has bosses, and one with one image.
// The scan cannot end before its fixed waits plus these two: the last
// chapter's texts, then the blessed check that only their answer can ask for.
// Besides the table, every run prints a line "RUN wall=... floor=...
// round_trip_last=... round_trip=... connections=... requests=... images=..."
// for bench_scan.py.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "base/logging.h"
#include "cloud/service_account.h"
#include "cloud/vision_client.h"
#include "game/image.h"
#include "game/resolution.h"
#include "game/ve_window.h"
#include "recognition/botam_check_thread.h"
#include "recognition/chap_boss.h"
#include "recognition/drawer.h"
#include "relay/client/relay_channel.h"
#include "relay/client/relay_settings.h"
#include "relay/client/relay_vision_client.h"
#include "shared/const_data.h"
#include "shared/const_key.h"
#include "shared/value.h"
#include "store/chapter_catalogue.h"
#include "support/sized_desktop.h"

using namespace serindo;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The real client, with every round trip timed (the recognition thread's
// time waiting for answers, beside the clicks).
class TimingClient : public cloud::VisionClient {
 public:
  explicit TimingClient(std::unique_ptr<cloud::VisionClient> inner) : inner_(std::move(inner)) {}
  std::optional<std::string> detect_text(const std::vector<std::uint8_t>& png) override {
    return detect_texts({png}).front();
  }
  std::vector<std::optional<std::string>> detect_texts(const std::vector<std::vector<std::uint8_t>>& pngs) override {
    const auto start = Clock::now();
    auto texts = inner_->detect_texts(pngs);
    const auto end = Clock::now();
    std::lock_guard lock(mutex_);
    total_ += end - start;
    if (origin_) timeline_.push_back({seconds(start - *origin_), seconds(end - *origin_), pngs.size()});
    return texts;
  }
  // Requests from now on are kept on a timeline from `origin`.
  void start_timeline(Clock::time_point origin) {
    std::lock_guard lock(mutex_);
    origin_ = origin;
    timeline_.clear();
  }
  struct Request {
    double sent, answered;  // seconds from the origin
    std::size_t images;
  };
  std::vector<Request> timeline() {
    std::lock_guard lock(mutex_);
    return timeline_;
  }
  // Time spent in requests (side by side ones each counted).
  Clock::duration total() {
    std::lock_guard lock(mutex_);
    return total_;
  }
  void reset() {
    std::lock_guard lock(mutex_);
    total_ = {};
  }

 private:
  std::unique_ptr<cloud::VisionClient> inner_;
  std::mutex mutex_;  // guards the fields below (the scan's senders)
  Clock::duration total_{};
  std::optional<Clock::time_point> origin_;
  std::vector<Request> timeline_;
};

// What the Vision emulator has served so far (GET /v1/emulator:counts).
struct Counts {
  int connections = 0, requests = 0, images = 0;
};
Counts emulator_counts(const std::string& host_port) {
  const auto colon = host_port.rfind(':');
  httplib::Client http(host_port.substr(0, colon), std::stoi(host_port.substr(colon + 1)));
  auto res = http.Get("/v1/emulator:counts");
  if (!res || res->status != 200) throw std::runtime_error("the Vision emulator does not answer its counts");
  auto j = nlohmann::json::parse(res->body);
  return {j["connections"].get<int>(), j["annotateRequests"].get<int>(), j["images"].get<int>()};
}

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

}  // namespace

int main(int argc, char** argv) {
  std::string key_path, catalogue_path, endpoint, ca_file, relay_url, server_id, code;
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
    else if (a == "--endpoint")
      endpoint = v;
    else if (a == "--ca")
      ca_file = v;
    else if (a == "--relay")
      relay_url = v;
    else if (a == "--server-id")
      server_id = v;
    else if (a == "--code")
      code = v;
  }
  if ((key_path.empty() && relay_url.empty()) || catalogue_path.empty()) {
    std::cerr << "usage: scan_bench --key KEY.json --catalogue CATALOGUE.json [--screen WxH] [--runs N]\n";
    return 2;
  }
  try {
    configure_logging();
    root_logger().set_level(spdlog::level::warn);  // the scan's own lines would swamp the figures
    testsupport::SizedDesktop desktop({width, height});
    std::ifstream in(catalogue_path);
    Value doc = Value::parse(in);
    install_chapter_boss_info(
        store::parse_chapter_catalogue(doc.contains(kFLD_CHAP_BOSS_LIST) ? doc[kFLD_CHAP_BOSS_LIST] : doc));
    if (reset_odin_windows(desktop).empty()) throw std::runtime_error("no game window titled odin");

    cloud::VisionOptions options;
    options.endpoint = endpoint.empty() ? cloud::vision_endpoint_from_environment() : endpoint;
    options.ca_file = ca_file;
    const char* emulator = std::getenv(cloud::kVisionEmulatorHostVariable);
    if (!emulator) throw std::runtime_error("VISION_EMULATOR_HOST names no emulator");
    // A fresh client: the service's, or in relay mode one that asks the relay
    // for the bench's guild, on a channel of its own.
    std::function<std::unique_ptr<cloud::VisionClient>()> make_client;
    if (!relay_url.empty()) {
      const relay::RelaySettings settings = relay::relay_settings_of_url(relay_url, "--relay");
      const std::optional<DiscordServerId> guild = DiscordServerId::from_text(server_id);
      if (!guild) throw std::runtime_error("--relay needs --server-id with a valid server ID");
      make_client = [settings, guild, code] {
        auto client = std::make_unique<relay::RelayVisionClient>(relay::open_relay_channel(settings), settings.target);
        client->set_scan_guild(*guild, code);
        return client;
      };
    } else {
      const cloud::ServiceAccountKey key = cloud::load_service_account_key(key_path);
      make_client = [key, options] { return cloud::make_vision_client(key, options); };
    }
    // A capture to warm up with: every reader of the emulator loaded, the
    // token fetched.
    const std::vector<std::uint8_t> warm = encode_png(desktop.capture({0, 0, 120, 30}));
    make_client()->detect_texts(std::vector(16, warm));
    // One capture with text, for the round trip: the timetable's open button.
    const platform::WindowRef& game = *owlist.at(0).gw_window;
    const NoreunLayout& layout = layout_for(get_win_res_type(desktop));
    const std::vector<std::uint8_t> probe = encode_png(desktop.capture(
        {std::max(game.left(), game.left() + layout.open.x - 30), game.top() + layout.open.y - 15, 120, 30}));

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
    std::printf("%4s %9s %9s %9s %12s %9s %9s %12s\n", "run", "wall s", "waits s", "wall/waits", "in requests s",
                "requests", "images", "connections");
    for (int run = 1; run <= runs; ++run) {
      const Counts before = emulator_counts(emulator);
      TimingClient client(make_client());
      client.detect_text(warm);  // the token and the connection, before the clock starts
      auto median_trip = [&](std::size_t images) {
        std::vector<double> trips;
        for (int i = 0; i < 3; ++i) {
          const auto start = Clock::now();
          client.detect_texts(std::vector(images, probe));
          trips.push_back(seconds(Clock::now() - start));
        }
        std::sort(trips.begin(), trips.end());
        return trips[1];
      };
      const double round_trip_last = median_trip(chapters.back().bosses.size());
      const double round_trip = median_trip(1);
      client.reset();
      BenchHost host;
      // check_odin_window waits 0.1 s only when it has to activate the window.
      const bool active = owlist.at(0).gw_window->is_active();
      const double waits = floor - (active ? 0.1 : 0.0);
      const double bound = waits + round_trip_last + round_trip;
      VeBotamCheckThread worker(host, 0, desktop, &client);
      const auto start = Clock::now();
      client.start_timeline(start);
      worker.start_botam_check();
      worker.stop_botam_check();
      const double wall = seconds(Clock::now() - start);
      if (!host.handed_over) throw std::runtime_error("the scan ended without a hand-over");
      const Counts after = emulator_counts(emulator);
      // The requests run beside the clicks: their time overlaps the waits.
      const double recog = seconds(client.total());
      const int connections = after.connections - before.connections;
      // Less the warm-up request and the round trips.
      const int requests = after.requests - before.requests - 7,
                images = after.images - before.images - 1 - 3 * static_cast<int>(chapters.back().bosses.size() + 1);
      std::printf("%4d %9.3f %9.3f %9.3f %12.3f %9d %9d %12d\n", run, wall, waits, wall / waits, recog, requests,
                  images, connections);
      std::printf("     %.1f ms per boss beyond the waits (%zu records)\n", 1000.0 * (wall - waits) / bosses,
                  host.records);
      std::printf("     requests (sent - answered s, images):");
      for (const auto& r : client.timeline()) std::printf(" %.3f-%.3f %zu", r.sent, r.answered, r.images);
      std::printf("\n");
      std::printf("     round trips %.3f s (%zu images) + %.3f s (1): bound %.3f s, wall/bound %.3f\n", round_trip_last,
                  chapters.back().bosses.size(), round_trip, bound, wall / bound);
      std::printf(
          "RUN wall=%.3f floor=%.3f round_trip_last=%.3f round_trip=%.3f connections=%d requests=%d images=%d "
          "records=%zu scan_requests=%zu\n",
          wall, waits, round_trip_last, round_trip, connections, requests, images, host.records,
          client.timeline().size());
      std::fflush(stdout);
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "scan_bench: " << e.what() << "\n";
    return 1;
  }
}
