// The scan's logic on the scripted desktop, without a display: which chapters
// are clicked (pass flags, the dungeon), which bosses become records (a
// counting-down time, blessed and plain bosses appearing now) and which are
// skipped (no clock icon, no text, an unreadable text), and the pointer abort.
// The timetable screen is scripted from the layout tables and the catalogue;
// every text region is drawn with a mark of its own, and the recogniser
// answers by the picture it is sent (the scan reads a chapter's captures while
// it clicks on).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/image.h"
#include "game/ve_window.h"
#include "recognition/botam_check_thread.h"
#include "recognition/chap_boss.h"
#include "recognition/drawer.h"
#include "shared/const_data.h"
#include "shared/const_key.h"
#include "shared/value.h"
#include "store/chapter_catalogue.h"
#include "support/fake_desktop.h"
#include "support/log_capture.h"

using namespace serindo;
namespace fs = std::filesystem;
using platform::Point;
using platform::Rect;

namespace {

const fs::path kSource = SERINDO_SOURCE_DIR;
constexpr Rect kWindow{10, 10, 1600, 1005};  // class "s" on a 1920 x 1080 screen
// No pause anywhere, and one look at the timetable after the open click.
constexpr ScanWaits kNoWaits{{}, {}, {}, {}, {}, {}};

Value catalogue() {
  std::ifstream in(kSource / "tools" / "game-sim" / "scenarios" / "catalogue.json");
  return Value::parse(in)[kFLD_CHAP_BOSS_LIST];
}

class RecordingHost : public BotamScanHost {
 public:
  explicit RecordingHost(Snapshot snapshot) : snapshot_(snapshot) {}
  std::mutex& gui_lock() override { return lock_; }
  Snapshot snapshot_locked() override { return snapshot_; }
  void queue_update_status_bar() override { calls.push_back("update_status_bar"); }
  void queue_read_gui_values_for_ocr() override { calls.push_back("read_gui_values_for_ocr"); }
  void queue_set_guild_interval_boss_time(std::vector<BotamRecord> list) override {
    calls.push_back("set_guild_interval_boss_time");
    handed_over = std::move(list);
  }
  void queue_scan_failed(std::string reason) override { calls.push_back("scan_failed: " + reason); }
  // Read by the test once the scan has ended.
  std::vector<std::string> calls;
  std::vector<BotamRecord> handed_over;

 private:
  std::mutex lock_;
  Snapshot snapshot_;
};

// The timetable as the game draws it for the chapter clicked last: a dark
// screen with the clock icon in the zones of the bosses the test names, and
// the texts the recogniser reads there and in the blessed-check zones.
class Timetable {
 public:
  explicit Timetable(testsupport::FakeDesktop& desktop)
      : desktop_(desktop),
        layout_(layout_for(cWIN_RES_TYPE_SMALL)),
        icon_(read_png((kSource / "images" / "clockicon_s.png").string())) {
    desktop_.on_click = [this](Point p) { clicked(p); };
    // The game's world, until the timetable opens over it.
    platform::Image world;
    world.width = 1920;
    world.height = 1080;
    world.bgra.resize(static_cast<std::size_t>(world.width) * world.height * 4);
    for (std::size_t i = 0; i < world.bgra.size(); i += 4)
      world.bgra[i] = 70, world.bgra[i + 1] = 120, world.bgra[i + 2] = 90, world.bgra[i + 3] = 255;
    world_ = world;
    desktop_.show(world_);
  }

  ~Timetable() {
    desktop_.on_click = nullptr;
    desktop_.on_capture = nullptr;
  }
  Timetable(const Timetable&) = delete;
  Timetable& operator=(const Timetable&) = delete;

  // The game drops every click: the screen stays as it is.
  void deaf() { desktop_.on_click = nullptr; }
  // The timetable shows `looks` captures after its open click, and takes no
  // click before (as a panel that fades in).
  void open_late(int looks) {
    open_looks_ = looks;
    desktop_.on_capture = [this](const Rect&) {
      if (opening_ > 0 && --opening_ == 0) {
        open_ = true;
        draw({});
      }
    };
  }
  // Called after each click the game took, with the number of clicks so far.
  std::function<void(std::size_t)> then;
  // The timetable is open already, showing the chapter at chapter_point.
  void open_at(Point chapter_point) {
    open_ = true;
    draw(chapters_.at({chapter_point.x, chapter_point.y}));
  }

  // The screen of the chapter whose click point is `chapter_point` (window-relative).
  void chapter(Point chapter_point, std::map<int, std::optional<std::string>> zone_texts,
               std::map<std::string, std::string> blessed_texts = {}) {
    chapters_[{chapter_point.x, chapter_point.y}] = {std::move(zone_texts), std::move(blessed_texts)};
  }

  // What the recogniser reads in a capture (PNG) of a drawn text region. Any
  // thread.
  std::optional<std::string> read(const std::vector<std::uint8_t>& png) {
    std::lock_guard lock(mutex_);
    auto it = texts_.find(std::string(png.begin(), png.end()));
    if (it != texts_.end()) return it->second;
    ADD_FAILURE() << "a text was asked for where none is drawn";
    return std::nullopt;
  }

  static Rect absolute(const Rect& relative) {
    return {kWindow.left + relative.left, kWindow.top + relative.top, relative.width, relative.height};
  }

 private:
  struct Screen {
    std::map<int, std::optional<std::string>> zones;
    std::map<std::string, std::string> blessed;
  };

  void clicked(Point p) {
    took(p);
    if (then) then(++clicks_);
  }

  void took(Point p) {
    const std::pair<int, int> relative{p.x - kWindow.left, p.y - kWindow.top};
    if (opening_ > 0) return;  // still opening: the click goes nowhere
    if (relative == std::pair{layout_.open.x, layout_.open.y} && !open_) {
      if (open_looks_ > 0) {
        opening_ = open_looks_;
        return;
      }
      open_ = true;
      draw({});  // open, no chapter chosen yet
      return;
    }
    if (relative == std::pair{layout_.close.x, layout_.close.y} && open_) {
      open_ = false;
      desktop_.show(world_);
      return;
    }
    if (!chapters_.contains(relative)) return;
    shown_ = relative;
    draw(chapters_.at(relative));
  }

  void draw(const Screen& s) {
    platform::Image screen;
    screen.width = 1920;
    screen.height = 1080;
    screen.bgra.resize(static_cast<std::size_t>(screen.width) * screen.height * 4);
    for (std::size_t i = 0; i < screen.bgra.size(); i += 4) {
      screen.bgra[i] = 30, screen.bgra[i + 1] = 35, screen.bgra[i + 2] = 42, screen.bgra[i + 3] = 255;
    }
    // The regions the scan reads: right of each drawn icon, and the
    // blessed-check zones (티르 and 토르 share theirs: the text drawn there is
    // the one the test gave for this screen).
    std::vector<std::pair<Rect, std::optional<std::string>>> regions;
    for (const auto& [j, text] : s.zones) {
      const Rect zone = absolute(layout_.time_zones[static_cast<std::size_t>(j)]);
      const int left = zone.left + 6, top = zone.top + (zone.height - icon_.height) / 2;
      for (int y = 0; y < icon_.height; ++y)
        std::copy_n(&icon_.bgra[static_cast<std::size_t>(y) * icon_.width * 4], icon_.width * 4,
                    &screen.bgra[(static_cast<std::size_t>(top + y) * screen.width + left) * 4]);
      regions.emplace_back(botam_capture_region(zone, Rect{left, top, icon_.width, icon_.height}), text);
    }
    for (const auto& [boss, text] : s.blessed) regions.emplace_back(absolute(layout_.chuck_zones.at(boss)), text);
    // A mark of its own in each region, so that each capture is a picture of its own.
    for (const auto& [r, text] : regions) {
      for (int y = r.top + 2; y < r.top + 5; ++y)
        for (int x = r.left + r.width - 6; x < r.left + r.width - 3; ++x) {
          std::uint8_t* px = &screen.bgra[(static_cast<std::size_t>(y) * screen.width + x) * 4];
          px[0] = static_cast<std::uint8_t>(marks_ & 0xff), px[1] = static_cast<std::uint8_t>(marks_ >> 8), px[2] = 200;
        }
      ++marks_;
    }
    std::lock_guard lock(mutex_);
    for (const auto& [r, text] : regions) {
      const std::vector<std::uint8_t> png = encode_png(crop(screen, r));
      texts_[std::string(png.begin(), png.end())] = text;
    }
    desktop_.show(screen);
  }

  static platform::Image crop(const platform::Image& screen, const Rect& r) {
    platform::Image out;
    out.width = r.width;
    out.height = r.height;
    for (int y = r.top; y < r.top + r.height; ++y) {
      const auto* row = &screen.bgra[(static_cast<std::size_t>(y) * screen.width + r.left) * 4];
      out.bgra.insert(out.bgra.end(), row, row + static_cast<std::size_t>(r.width) * 4);
    }
    return out;
  }

  testsupport::FakeDesktop& desktop_;
  const NoreunLayout& layout_;
  platform::Image icon_;
  std::map<std::pair<int, int>, Screen> chapters_;
  std::pair<int, int> shown_{-1, -1};
  bool open_ = false;   // the timetable is open: the open point is covered
  int open_looks_ = 0;  // open_late
  int opening_ = 0;     // captures until the timetable shows; 0: not opening
  std::size_t clicks_ = 0;
  platform::Image world_;  // what the game shows with the timetable closed
  int marks_ = 0;          // regions marked so far: each gets a colour of its own
  std::mutex mutex_;       // guards texts_: drawn on the worker thread, read on the recognition thread
  // capture PNG (its bytes) -> its text; a string key, since GCC 12 warns
  // (falsely) about the comparison of byte vectors in a map.
  std::map<std::string, std::optional<std::string>> texts_;
};

class ScriptedRecogniser : public cloud::VisionClient {
 public:
  explicit ScriptedRecogniser(Timetable& timetable) : timetable_(timetable) {}
  std::optional<std::string> detect_text(const std::vector<std::uint8_t>& png) override {
    EXPECT_FALSE(png.empty());
    ++requests;
    return timetable_.read(png);
  }
  std::atomic<int> requests{0};  // the scan's two senders ask side by side

 private:
  Timetable& timetable_;
};

// Holds its first request back until a later one has been answered, as a
// service may answer two requests in flight in either order.
class SecondAnswersFirst : public cloud::VisionClient {
 public:
  explicit SecondAnswersFirst(cloud::VisionClient& inner) : inner_(inner) {}
  std::optional<std::string> detect_text(const std::vector<std::uint8_t>& png) override {
    return inner_.detect_text(png);
  }
  std::vector<std::optional<std::string>> detect_texts(const std::vector<std::vector<std::uint8_t>>& pngs) override {
    std::unique_lock lock(mutex_);
    if (calls_++ == 0) {
      // A scan that sends one request after another never gets here in time.
      overtaken_ = changed_.wait_for(lock, std::chrono::seconds(5), [&] { return answered_ > 0; });
      lock.unlock();
      return inner_.detect_texts(pngs);
    }
    lock.unlock();
    auto texts = inner_.detect_texts(pngs);
    lock.lock();
    ++answered_;
    changed_.notify_all();
    return texts;
  }
  bool overtaken() {
    std::lock_guard lock(mutex_);
    return overtaken_;
  }

 private:
  cloud::VisionClient& inner_;
  std::mutex mutex_;  // guards the fields below (the scan's senders)
  std::condition_variable changed_;
  int calls_ = 0, answered_ = 0;
  bool overtaken_ = false;
};

Point click_point(const Value& chapter) {
  const Value& p = chapter.at(kCLICK_POS_S);
  return {p.at(kX).get<int>(), p.at(kY).get<int>()};
}

class ScanLogic : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock icon template is found under the working directory.
    old_cwd_ = fs::current_path();
    fs::current_path(kSource);
    install_chapter_boss_info(store::parse_chapter_catalogue(catalogue()));
    window_ = desktop_.add_window("Odin", kWindow);
    window_->set_active(true);
    ASSERT_EQ(reset_odin_windows(desktop_).size(), 1u);
  }
  void TearDown() override {
    owlist.clear();
    fs::current_path(old_cwd_);
  }

  void scan(RecordingHost& host) {
    VeBotamCheckThread worker(host, 0, desktop_, &recogniser_, kNoWaits);
    worker.start_botam_check();
    worker.stop_botam_check();
  }

  // A click point of the timetable, window-relative, as a screen point.
  static Point screen(Point relative) { return {kWindow.left + relative.x, kWindow.top + relative.y}; }

  testsupport::FakeDesktop desktop_{{1920, 1080}};
  std::shared_ptr<testsupport::FakeWindow> window_;
  Timetable timetable_{desktop_};
  ScriptedRecogniser recogniser_{timetable_};
  testsupport::LogCapture log_;
  fs::path old_cwd_;
};

BotamScanHost::Snapshot snapshot(std::array<bool, 9> pass, int max_chap) {
  BotamScanHost::Snapshot s;
  s.pass = pass;
  s.max_charac_chap = max_chap;
  return s;
}

bool has_line_starting(const std::vector<std::string>& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
}

std::vector<std::string> boss_names(const std::vector<BotamRecord>& records) {
  std::vector<std::string> out;
  for (const BotamRecord& r : records) out.push_back(r.boss_name);
  return out;
}

TEST_F(ScanLogic, ReadsTheChaptersNotPassedAndKeepsOnlyTheBossesItCouldRead) {
  const Value chapters = catalogue();
  const NoreunLayout& layout = layout_for(cWIN_RES_TYPE_SMALL);
  // 니다벨리르: 브로크 counts down, 에이트리 shows no icon, 안드바리 no text,
  // 두린 a text that is no time span.
  timetable_.chapter(click_point(chapters[2]), {{0, "1시간 20분 남음"}, {2, std::nullopt}, {3, "보스 정보 없음"}});
  // 알브하임: 티르 appears now, blessed.
  timetable_.chapter(click_point(chapters[3]), {{7, "출현중"}}, {{kTiw, "축복 받은 티르"}});
  // The dungeon stands where chapter 5's name would: 오딘 appears now, not blessed.
  timetable_.chapter(click_point(chapters[4]), {{5, "출현중"}}, {{kOdin, "오딘"}});

  RecordingHost host(snapshot({true, true, false, false, false, false, false, false, false}, 3));
  scan(host);

  EXPECT_EQ(desktop_.clicks,
            (std::vector<Point>{screen(layout.open), screen(click_point(chapters[2])), screen(click_point(chapters[3])),
                                screen(click_point(chapters[4])), screen(layout.close)}));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"read_gui_values_for_ocr", "set_guild_interval_boss_time"}));
  EXPECT_EQ(boss_names(host.handed_over), (std::vector<std::string>{"브로크", "티르", "오딘"}));
  EXPECT_EQ(host.handed_over[1].blessed, std::optional<bool>(true));
  EXPECT_EQ(host.handed_over[2].blessed, std::optional<bool>(false));
  EXPECT_FALSE(host.handed_over[0].blessed.has_value());
  EXPECT_EQ(host.handed_over[0].chap_name, "니다벨리르");
  EXPECT_EQ(host.handed_over[2].chap_name, "던전");
  // Five time texts and two blessed checks; nothing for the zone without its icon.
  EXPECT_EQ(recogniser_.requests.load(), 5 + 2);

  const auto debug = log_.at("DEBUG");
  auto has = [&](const std::string& line) { return std::find(debug.begin(), debug.end(), line) != debug.end(); };
  EXPECT_TRUE(has(std::string("미드가르드") + cLOG_CHAP_PASS_SUFFIX));
  EXPECT_TRUE(has(std::string("요툰하임") + cLOG_CHAP_PASS_SUFFIX));
  EXPECT_TRUE(has(std::string(cLOG_CLOCK_ICON_NOT_FOUND) + "에이트리"));
  EXPECT_TRUE(log_.contains(std::string("INFO:") + cLOG_BLESSED_RESULT_YES + kTiw));
  EXPECT_TRUE(log_.contains(std::string("INFO:") + cLOG_BLESSED_RESULT_NO + kOdin));
  EXPECT_TRUE(log_.at("ERROR").empty());
}

TEST_F(ScanLogic, TheDungeonFollowsItsOwnPassFlagNotThatOfItsPlaceInTheList) {
  const Value chapters = catalogue();
  // The dungeon shows one boss.
  timetable_.chapter(click_point(chapters[1]), {{0, "1시간 남음"}});
  // The character reaches chapter index 0 only: the list is that chapter and
  // the dungeon (at chapter 2's place), whose flags are 0 and 8, never 1.
  for (bool dungeon_passed : {false, true}) {
    SCOPED_TRACE(dungeon_passed);
    desktop_.clicks.clear();
    std::array<bool, 9> pass{};
    pass[0] = true;
    pass[1] = !dungeon_passed;
    pass[cDUNGEON_CHAP_INDEX] = dungeon_passed;
    RecordingHost host(snapshot(pass, 0));
    scan(host);
    EXPECT_EQ(desktop_.clicks.size(), dungeon_passed ? 2u : 3u);  // open, [the dungeon,] close
    if (!dungeon_passed && desktop_.clicks.size() == 3) {
      EXPECT_EQ(desktop_.clicks[1], screen(click_point(chapters[1])));
    }
    EXPECT_EQ(boss_names(host.handed_over),
              dungeon_passed ? std::vector<std::string>{} : std::vector<std::string>{"가름"});
  }
  EXPECT_EQ(recogniser_.requests.load(), 1);  // the dungeon's one text, when it was read
}

TEST_F(ScanLogic, TwoRequestsAreInFlightAndTheirAnswersAreJoinedInChapterAndSlotOrder) {
  const Value chapters = catalogue();
  timetable_.chapter(click_point(chapters[2]), {{0, "1시간 20분 남음"}, {1, "2시간"}});
  timetable_.chapter(click_point(chapters[3]), {{0, "30분"}, {7, "출현중"}}, {{kTiw, "축복 받은 티르"}});
  timetable_.chapter(click_point(chapters[4]), {{5, "출현중"}}, {{kOdin, "오딘"}});
  SecondAnswersFirst recogniser(recogniser_);
  RecordingHost host(snapshot({true, true, false, false, false, false, false, false, false}, 3));
  VeBotamCheckThread worker(host, 0, desktop_, &recogniser, kNoWaits);
  worker.start_botam_check();
  worker.stop_botam_check();

  EXPECT_TRUE(recogniser.overtaken()) << "the second chapter's request was not sent while the first was out";
  const auto names = boss_names(host.handed_over);
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], "브로크");
  EXPECT_EQ(names[2], chapters[3].at(kBOSS_LIST)[0].at(kBOSS_NAME).get<std::string>());
  EXPECT_EQ(names[3], kTiw);
  EXPECT_EQ(names[4], kOdin);
  EXPECT_EQ(host.handed_over[3].blessed, std::optional<bool>(true));
  // The log lines follow the same order.
  std::vector<std::string> read;
  for (const std::string& line : log_.at("INFO"))
    if (line.find(" : ") != std::string::npos && line.find(cLOG_BLESSED_RESULT_YES) == std::string::npos &&
        line.find(cLOG_BLESSED_RESULT_NO) == std::string::npos)
      read.push_back(line.substr(0, line.find(" : ")));
  EXPECT_EQ(read, names);
}

TEST_F(ScanLogic, ThePointerInTheCornerEndsTheScanBeforeItsFirstClick) {
  desktop_.set_pointer({0, 0});
  RecordingHost host(snapshot(cDEFAULT_BOTAM_PASS, 6));
  scan(host);
  EXPECT_TRUE(desktop_.clicks.empty());
  EXPECT_EQ(host.calls, std::vector<std::string>{"read_gui_values_for_ocr"});  // nothing handed over
  const auto errors = log_.at("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with(std::string(cLOG_BOTAM_CHECK_FAILED) + "pointer abort")) << errors[0];
}

TEST_F(ScanLogic, AScanThatFailsTellsItsHostWhyAsItsLastCall) {
  window_->close();  // the game window went away before the scan
  RecordingHost host(snapshot(cDEFAULT_BOTAM_PASS, 6));
  scan(host);
  EXPECT_TRUE(desktop_.clicks.empty());
  const auto errors = log_.at("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  ASSERT_TRUE(errors[0].starts_with(cLOG_BOTAM_CHECK_FAILED)) << errors[0];
  // The reason is the logged error's text.
  EXPECT_EQ(host.calls,
            std::vector<std::string>{"scan_failed: " + errors[0].substr(std::string(cLOG_BOTAM_CHECK_FAILED).size())});
}

// A scan that read nothing is a failed scan: its host is told why (the
// failed-scan box's second line), nothing is handed over, and nothing is
// clicked after the click that showed it.
TEST_F(ScanLogic, AScanThatReadsNothingEndsWithItsReason) {
  const Value chapters = catalogue();
  const NoreunLayout& layout = layout_for(cWIN_RES_TYPE_SMALL);
  const std::array<bool, 9> two{true, false, false, true, true, true, true, true, true};  // 요툰하임, 니다벨리르
  struct Case {
    const char* what;
    std::function<void(Timetable&)> game;  // how the game behaves
    std::string reason;
    std::vector<Point> clicks;
  } cases[] = {
      {"a game that drops the clicks",
       [](Timetable& game) { game.deaf(); },
       cMSG_GAME_DID_NOT_REACT,
       {screen(layout.open)}},
      {"a black capture",
       [&](Timetable& game) {
         game.deaf();
         desktop_.show({});
       },
       cMSG_GAME_CAPTURE_BLACK,
       {screen(layout.open)}},
      {"chapters without a clock icon",
       [&](Timetable& game) {
         game.chapter(click_point(chapters[1]), {});
         game.chapter(click_point(chapters[2]), {});
       },
       cMSG_NO_CLOCK_ICON_FOUND,
       {screen(layout.open), screen(click_point(chapters[1])), screen(click_point(chapters[2]))}},
      {"clock icons, but no time read beside them",
       [&](Timetable& game) {
         game.chapter(click_point(chapters[1]), {{0, std::nullopt}, {1, "보스 정보 없음"}});
         game.chapter(click_point(chapters[2]), {});
       },
       cMSG_NO_BOSS_TIME_READ,
       {screen(layout.open), screen(click_point(chapters[1])), screen(click_point(chapters[2]))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    desktop_.clicks.clear();
    Timetable game(desktop_);  // the game as it starts: the world shown, the timetable closed
    ScriptedRecogniser reader(game);
    c.game(game);
    RecordingHost host(snapshot(two, 2));
    VeBotamCheckThread worker(host, 0, desktop_, &reader, kNoWaits);
    worker.start_botam_check();
    worker.stop_botam_check();
    EXPECT_EQ(desktop_.clicks, c.clicks);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"read_gui_values_for_ocr", "scan_failed: " + c.reason}));
    EXPECT_TRUE(log_.contains(std::string("ERROR:") + cLOG_BOTAM_CHECK_FAILED + c.reason));
  }
  EXPECT_EQ(recogniser_.requests.load(), 0);  // each case reads through its own recogniser
}

TEST_F(ScanLogic, ATimetableLeftOpenByAnEndedScanIsReadThoughTheOpenClickChangesNothing) {
  const Value chapters = catalogue();
  timetable_.chapter(click_point(chapters[1]), {{0, "1시간 20분 남음"}});
  timetable_.open_at(click_point(chapters[1]));  // the open point is covered: its click changes nothing
  RecordingHost host(snapshot({true, false, true, true, true, true, true, true, true}, 2));
  scan(host);
  EXPECT_EQ(boss_names(host.handed_over), std::vector<std::string>{"흐룽니르"});
  EXPECT_TRUE(log_.contains(std::string("DEBUG:") + cLOG_TIMETABLE_ALREADY_OPEN));
  EXPECT_TRUE(log_.at("ERROR").empty());
}

// No blind clicks: the game window right before the first click.
TEST_F(ScanLogic, AGameWindowThatDoesNotComeToTheFrontIsNotClicked) {
  window_->set_active(false);
  window_->stay_inactive(true);
  RecordingHost host(snapshot(cDEFAULT_BOTAM_PASS, 6));
  scan(host);
  // Once at the start, and once more right before the first click.
  EXPECT_EQ(window_->verbs,
            (std::vector<std::string>{"activate", "minimize", "restore", "activate", "minimize", "restore"}));
  EXPECT_TRUE(desktop_.clicks.empty());
  EXPECT_EQ(host.calls, (std::vector<std::string>{"read_gui_values_for_ocr",
                                                  std::string("scan_failed: ") + cMSG_GAME_NOT_IN_FRONT}));
}

TEST_F(ScanLogic, AGameWindowAFewPixelsOffTheClassSizeIsNotClicked) {
  window_->resize(1600, 1003);
  RecordingHost host(snapshot(cDEFAULT_BOTAM_PASS, 6));
  scan(host);
  EXPECT_TRUE(desktop_.clicks.empty());
  EXPECT_EQ(host.calls, (std::vector<std::string>{"read_gui_values_for_ocr",
                                                  std::string("scan_failed: ") + cMSG_GAME_WINDOW_SIZE_WRONG +
                                                      " (지금 1600 x 1003, 필요한 크기 1600 x 1005)"}));
}

TEST_F(ScanLogic, AnUnsupportedResolutionClicksNothing) {
  desktop_.set_screen_size({1600, 900});
  RecordingHost host(snapshot(cDEFAULT_BOTAM_PASS, 6));
  scan(host);
  EXPECT_TRUE(desktop_.clicks.empty());
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(log_.contains(std::string("DEBUG:") + cLOG_UNSUPPORTED_RES_SCAN));
}

// Every click lands on the game: another program's window that shows up
// over the chapter names mid-scan (after the first chapter's click).
TEST_F(ScanLogic, AWindowThatShowsUpOverTheChapterNamesNeverGetsAClick) {
  const Value chapters = catalogue();
  const NoreunLayout& layout = layout_for(cWIN_RES_TYPE_SMALL);
  const std::array<bool, 9> three{true, false, false, false, true, true, true, true, true};
  for (int c = 1; c <= 3; ++c) timetable_.chapter(click_point(chapters[c]), {{0, std::to_string(c) + "시간 남음"}});
  const Rect over{0, 300, 900, 400};  // the chapter names' column
  const std::vector<Point> all{screen(layout.open), screen(click_point(chapters[1])), screen(click_point(chapters[2])),
                               screen(click_point(chapters[3])), screen(layout.close)};
  struct Case {
    const char* what;
    std::function<void()> show;
    std::optional<std::string> reason;  // nothing: the scan goes on with every record
  } cases[] = {
      {"a notice that takes the front: the game is brought back above it",
       [&] { desktop_.add_window("메신저 알림", over)->activate(); }, std::nullopt},
      {"one shown over the game without taking the front", [&] { desktop_.add_window("메신저 알림", over); },
       std::nullopt},
      {"an always-on-top one: the scan stops, naming it",
       [&] { desktop_.add_window("업데이트 알림", over)->set_topmost(true); },
       std::string(cMSG_OTHER_WINDOW_OVER_GAME) + "\"업데이트 알림\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    desktop_.clicks.clear();
    Timetable game(desktop_);
    for (int i = 1; i <= 3; ++i) game.chapter(click_point(chapters[i]), {{0, std::to_string(i) + "시간 남음"}});
    ScriptedRecogniser reader(game);
    // Every click that goes out goes to the game: what lies under it when
    // it lands.
    std::vector<bool> landed_on_game;
    game.then = [&](std::size_t clicks) {
      const platform::WindowPtr under = desktop_.window_at(desktop_.clicks.back());
      landed_on_game.push_back(under && under->handle() == window_->handle());
      if (clicks == 2) c.show();
    };
    window_->activate();
    RecordingHost host(snapshot(three, 3));
    VeBotamCheckThread worker(host, 0, desktop_, &reader, kNoWaits);
    worker.start_botam_check();
    worker.stop_botam_check();
    EXPECT_EQ(landed_on_game, std::vector<bool>(desktop_.clicks.size(), true));
    if (c.reason) {
      EXPECT_EQ(desktop_.clicks, (std::vector<Point>{all[0], all[1]}));
      EXPECT_EQ(host.calls, (std::vector<std::string>{"read_gui_values_for_ocr", "scan_failed: " + *c.reason}));
    } else {
      EXPECT_EQ(desktop_.clicks, all);
      EXPECT_EQ(boss_names(host.handed_over).size(), 3u);
      EXPECT_TRUE(has_line_starting(log_.at("DEBUG"), cLOG_GAME_BROUGHT_BACK));
    }
  }
}

// The display changed, or the screen was locked, while a chapter was read:
// the scan stops at its next click with the reason, and hands nothing over.
TEST_F(ScanLogic, ADisplayChangeOrALockedScreenStopsTheScanAtItsNextClick) {
  const Value chapters = catalogue();
  const NoreunLayout& layout = layout_for(cWIN_RES_TYPE_SMALL);
  const std::array<bool, 9> two{true, false, false, true, true, true, true, true, true};
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string reason;
  } cases[] = {
      {"to an unsupported resolution",
       [&] {
         desktop_.set_screen_size({1600, 900});
       },
       cMSG_CHANGED_TO_UNSUPPORTED_RESOLUTION},
      {"to the other supported class",
       [&] {
         desktop_.set_screen_size({2560, 1600});
       },
       cMSG_RESOLUTION_CHANGED_DURING_SCAN},
      {"a locked screen", [&] { desktop_.set_locked(true); }, cMSG_SCREEN_LOCKED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    desktop_.clicks.clear();
    desktop_.set_screen_size({1920, 1080});
    desktop_.set_locked(false);
    Timetable game(desktop_);
    for (int i = 1; i <= 2; ++i) game.chapter(click_point(chapters[i]), {{0, "1시간 남음"}});
    ScriptedRecogniser reader(game);
    game.then = [&](std::size_t clicks) {
      if (clicks == 2) c.change();
    };
    RecordingHost host(snapshot(two, 2));
    VeBotamCheckThread worker(host, 0, desktop_, &reader, kNoWaits);
    worker.start_botam_check();
    worker.stop_botam_check();
    EXPECT_EQ(desktop_.clicks, (std::vector<Point>{screen(layout.open), screen(click_point(chapters[1]))}));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"read_gui_values_for_ocr", "scan_failed: " + c.reason}));
  }
  // The system's own words stay in the log.
  const auto errors = log_.at("ERROR");
  EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                          [](const std::string& l) { return l.find("(error 5)") != std::string::npos; }));
}

// A timetable that shows a few looks after the open click is waited for; the
// first chapter is clicked only once it showed. One that has not shown by
// the limit is a game that did not react.
TEST_F(ScanLogic, ATimetableThatShowsLateIsWaitedForUpToTheLimit) {
  const Value chapters = catalogue();
  const NoreunLayout& layout = layout_for(cWIN_RES_TYPE_SMALL);
  const std::array<bool, 9> one{true, false, true, true, true, true, true, true, true};
  const ScanWaits polled{{}, {}, {}, {}, std::chrono::milliseconds(5), std::chrono::milliseconds(2000)};
  const ScanWaits short_limit{{}, {}, {}, {}, std::chrono::milliseconds(5), std::chrono::milliseconds(0)};
  struct Case {
    const char* what;
    ScanWaits waits;
    std::optional<std::string> reason;
  } cases[] = {
      {"polled until it shows", polled, std::nullopt},
      {"one look only", short_limit, cMSG_GAME_DID_NOT_REACT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    desktop_.clicks.clear();
    Timetable game(desktop_);
    game.chapter(click_point(chapters[1]), {{0, "1시간 20분 남음"}});
    game.open_late(4);  // the capture before the click, then three looks
    ScriptedRecogniser reader(game);
    RecordingHost host(snapshot(one, 2));
    VeBotamCheckThread worker(host, 0, desktop_, &reader, c.waits);
    worker.start_botam_check();
    worker.stop_botam_check();
    if (c.reason) {
      EXPECT_EQ(desktop_.clicks, std::vector<Point>{screen(layout.open)});
      EXPECT_EQ(host.calls, (std::vector<std::string>{"read_gui_values_for_ocr", "scan_failed: " + *c.reason}));
    } else {
      EXPECT_EQ(desktop_.clicks,
                (std::vector<Point>{screen(layout.open), screen(click_point(chapters[1])), screen(layout.close)}));
      EXPECT_EQ(boss_names(host.handed_over), std::vector<std::string>{"흐룽니르"});
      EXPECT_TRUE(has_line_starting(log_.at("DEBUG"), cLOG_TIMETABLE_SHOWED_LATE));
    }
  }
}

}  // namespace
