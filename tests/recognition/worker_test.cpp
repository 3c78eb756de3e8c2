// The scan worker on its own, on a private display with the game simulator:
// the scans that end early, and a scan that passes every chapter. A host of
// our own records what the worker queues; a recogniser of our own fails the
// test if a scan asks it anything.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/ve_window.h"
#include "recognition/botam_check_thread.h"
#include "recognition/chap_boss.h"
#include "shared/const_data.h"
#include "shared/const_key.h"
#include "shared/value.h"
#include "store/chapter_catalogue.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/sized_desktop.h"

extern char** environ;

using namespace serindo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const fs::path kScenarios = fs::path(SERINDO_SOURCE_DIR) / "tools" / "game-sim" / "scenarios";

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What the worker queued, in order.
class RecordingHost : public BotamScanHost {
 public:
  explicit RecordingHost(Snapshot snapshot) : snapshot_(snapshot) {}
  std::mutex& gui_lock() override { return lock_; }
  Snapshot snapshot_locked() override { return snapshot_; }
  void queue_update_status_bar() override { add("update_status_bar"); }
  void queue_read_gui_values_for_ocr() override { add("read_gui_values_for_ocr"); }
  void queue_set_guild_interval_boss_time(std::vector<BotamRecord> list) override {
    add("set_guild_interval_boss_time");
    std::lock_guard g(calls_lock_);
    handed_over = std::move(list);
  }
  std::vector<std::string> calls() {
    std::lock_guard g(calls_lock_);
    return calls_;
  }
  std::vector<BotamRecord> handed_over;

 private:
  void add(const char* call) {
    std::lock_guard g(calls_lock_);
    calls_.push_back(call);
  }
  Snapshot snapshot_;
  std::mutex lock_, calls_lock_;
  std::vector<std::string> calls_;
};

class NoRecognition : public cloud::VisionClient {
 public:
  std::optional<std::string> detect_text(const std::vector<std::uint8_t>&) override {
    ADD_FAILURE() << "the scan asked for text recognition";
    return std::nullopt;
  }
};

// The game simulator with the default scenario, at (10, 10), logging its clicks.
class GameSim {
 public:
  explicit GameSim(const fs::path& dir) : clicks_(dir / "clicks.jsonl") {
    const fs::path ready = dir / "ready";
    std::vector<std::string> args = {SERINDO_GAME_SIM, "--scenario",     (kScenarios / "default.json").string(),
                                     "--clicks",       clicks_.string(), "--ready",
                                     ready.string(),   "--pos",          "10,10"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, SERINDO_GAME_SIM, nullptr, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("cannot start game-sim");
    for (int i = 0; i < 200 && !fs::exists(ready); ++i) std::this_thread::sleep_for(50ms);
    if (!fs::exists(ready)) throw std::runtime_error("game-sim did not come up");
  }
  ~GameSim() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  // The "hit" of every click the game received, in order.
  std::vector<std::string> hits() const {
    std::vector<std::string> out;
    std::ifstream in(clicks_);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.push_back(Value::parse(line)["hit"].get<std::string>());
    return out;
  }

 private:
  fs::path clicks_;
  pid_t pid_ = -1;
};

class Worker : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(fs::path(SERINDO_SOURCE_DIR) / "images", dir_ / "images", fs::copy_options::recursive);
    install_chapter_boss_info(
        store::parse_chapter_catalogue(Value::parse(read_file(kScenarios / "catalogue.json"))[kFLD_CHAP_BOSS_LIST]));
    game_ = std::make_unique<GameSim>(dir_);
    ASSERT_EQ(reset_odin_windows(desktop_).size(), 1u);
  }
  void TearDown() override {
    game_.reset();
    owlist.clear();
  }

  // Runs one scan to its end.
  void scan(RecordingHost& host, int index) {
    NoRecognition none;
    VeBotamCheckThread worker(host, index, desktop_, &none);
    worker.start_botam_check();
    worker.stop_botam_check();
    EXPECT_FALSE(worker.botam_check_thread.has_value());
  }

  testsupport::SizedDesktop desktop_;
  testsupport::TempCwd cwd_{"serindo_worker_test"};  // the working directory while the test runs
  const fs::path dir_ = cwd_.path();
  std::unique_ptr<GameSim> game_;
  testsupport::LogCapture log_;
};

BotamScanHost::Snapshot snapshot(std::array<bool, 9> pass, int max_chap) {
  BotamScanHost::Snapshot s;
  s.pass = pass;
  s.max_charac_chap = max_chap;
  return s;
}

TEST_F(Worker, WithoutAGameWindowTheStatusBarIsEmptiedAndNothingElseHappens) {
  RecordingHost host(snapshot(cDEFAULT_BOTAM_PASS, 6));
  scan(host, -1);
  EXPECT_EQ(host.calls(), std::vector<std::string>{"update_status_bar"});
  EXPECT_TRUE(game_->hits().empty());
  scan(host, 1);  // outside the registry
  EXPECT_EQ(host.calls(), (std::vector<std::string>{"update_status_bar", "update_status_bar"}));
  EXPECT_TRUE(log_.at("ERROR").empty());
}

TEST_F(Worker, AnUnsupportedResolutionEndsTheScanBeforeAnyClick) {
  desktop_.size = {1600, 900};
  RecordingHost host(snapshot(cDEFAULT_BOTAM_PASS, 6));
  scan(host, 0);
  EXPECT_TRUE(host.calls().empty());
  EXPECT_TRUE(game_->hits().empty());
  EXPECT_TRUE(log_.contains(std::string("DEBUG:") + cLOG_UNSUPPORTED_RES_SCAN));
}

TEST_F(Worker, EveryChapterPassedOpensHandsOverAnEmptyListAndCloses) {
  std::array<bool, 9> all{};
  all.fill(true);
  fs::remove_all(dir_ / "images");  // a scan that reads no boss needs no clock icon template
  RecordingHost host(snapshot(all, 2));
  scan(host, 0);
  EXPECT_EQ(host.calls(), (std::vector<std::string>{"read_gui_values_for_ocr", "set_guild_interval_boss_time"}));
  EXPECT_TRUE(host.handed_over.empty());
  EXPECT_EQ(game_->hits(), (std::vector<std::string>{"open", "close"}));
  // One pass line per entry of the chapter list, the dungeon under its own name.
  std::vector<std::string> passes;
  for (const auto& l : log_.at("DEBUG"))
    if (l.ends_with(cLOG_CHAP_PASS_SUFFIX)) passes.push_back(l);
  EXPECT_EQ(passes, (std::vector<std::string>{"미드가르드 보탐 체크 패쓰", "요툰하임 보탐 체크 패쓰",
                                              "니다벨리르 보탐 체크 패쓰", "던전 보탐 체크 패쓰"}));
  EXPECT_TRUE(log_.at("ERROR").empty());
}

TEST_F(Worker, ACatalogueTooShortForTheChapterEndsTheScanWithItsErrorAfterOpening) {
  // One chapter and the dungeon: installable, but too short for max chapter 6.
  const Value full = Value::parse(read_file(kScenarios / "catalogue.json"))[kFLD_CHAP_BOSS_LIST];
  install_chapter_boss_info(store::parse_chapter_catalogue(Value::array({full.front(), full.back()})));
  RecordingHost host(snapshot(cDEFAULT_BOTAM_PASS, 6));
  scan(host, 0);
  EXPECT_EQ(host.calls(), std::vector<std::string>{"read_gui_values_for_ocr"});  // no hand-over
  EXPECT_EQ(game_->hits(), std::vector<std::string>{"open"});                    // the timetable stays open
  const auto errors = log_.at("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with(cLOG_BOTAM_CHECK_FAILED)) << errors[0];
}

// Reads the same long text in every capture, as a broken or hostile service might.
class LongText : public cloud::VisionClient {
 public:
  std::optional<std::string> detect_text(const std::vector<std::uint8_t>&) override { return text; }
  std::string text = std::string(15 * 1024 * 1024, 'x');
};

TEST_F(Worker, ARecognisedTextIsCutInTheLogWithItsLengthNoted) {
  std::array<bool, 9> only_the_first{};
  only_the_first.fill(true);
  only_the_first[0] = false;
  RecordingHost host(snapshot(only_the_first, 0));
  LongText reader;
  VeBotamCheckThread worker(host, 0, desktop_, &reader);
  worker.start_botam_check();
  worker.stop_botam_check();
  std::vector<std::string> texts;
  for (const auto& l : log_.at("INFO"))
    if (l.find(" : ") != std::string::npos) texts.push_back(l);
  ASSERT_FALSE(texts.empty());
  for (const auto& l : texts) {
    EXPECT_LT(l.size(), 300u);
    EXPECT_TRUE(l.ends_with(" : " + std::string(200, 'x') + "... (200 of 15728640 characters)")) << l.substr(0, 300);
  }
}

}  // namespace
