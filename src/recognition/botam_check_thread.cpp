#include "recognition/botam_check_thread.h"

#include <chrono>
#include <exception>
#include <string>

#include "base/logging.h"
#include "base/resource.h"
#include "cloud/vision_client.h"
#include "game/image.h"
#include "game/resolution.h"
#include "game/ve_window.h"
#include "game/window_checks.h"
#include "platform/desktop.h"
#include "recognition/botam_record.h"
#include "recognition/chap_boss.h"
#include "recognition/drawer.h"
#include "recognition/local_datetime.h"
#include "recognition/screen_change.h"
#include "shared/const_data.h"
#include "shared/const_key.h"

namespace serindo {
namespace {

using platform::Rect;

// A search result as the log shows it; (0, 0, 0, 0) when nothing was found.
std::string format_loc(const std::optional<Rect>& found) {
  const Rect r = found.value_or(Rect{0, 0, 0, 0});
  // Appended piece by piece: a literal + a temporary string makes GCC 12 warn
  // (falsely) of an overlapping copy.
  std::string text = "(";
  for (int v : {r.left, r.top, r.width}) text.append(std::to_string(v)).append(", ");
  return text.append(std::to_string(r.height)).append(")");
}

Rect offset(const Rect& r, const platform::Point& origin) {
  return {origin.x + r.left, origin.y + r.top, r.width, r.height};
}

// Captures every boss of a chapter at once, right after its wait, while the
// screen shows it: the clock icon search in each time zone, the text right of
// a found icon and, for 티르, 토르 and 오딘, the blessed check zone. The window
// position is read once for the chapter.
void capture_chapter(platform::Desktop& desktop, const platform::WindowRef& win, const NoreunLayout& layout,
                     std::optional<platform::Image>& icon, ChapterRead& chapter) {
  const platform::Point origin{win.left(), win.top()};
  for (std::size_t j = 0; j < chapter.entry->bosses.size(); ++j) {
    BossRead boss;
    boss.boss_name = chapter.entry->bosses[j].name;
    const Rect zone = offset(layout.time_zones.at(j), origin);
    if (!icon) icon = read_png(resource_path(layout.icon_template));
    boss.loc = get_loc_on_region(desktop, *icon, zone);
    if (boss.loc) {
      boss.capture_time = local_now();
      boss.text_png = encode_png(desktop.capture(botam_capture_region(zone, *boss.loc)));
      if (has_blessed_check(boss.boss_name))
        boss.blessed_png = encode_png(desktop.capture(offset(layout.chuck_zones.at(boss.boss_name), origin)));
    }
    chapter.bosses.push_back(std::move(boss));
  }
}

// Whether any time zone shows the clock icon now.
bool shows_clock_icon(platform::Desktop& desktop, const platform::WindowRef& win, const NoreunLayout& layout,
                      std::optional<platform::Image>& icon) {
  const platform::Point origin{win.left(), win.top()};
  if (!icon) icon = read_png(resource_path(layout.icon_template));
  for (const Rect& zone : layout.time_zones)
    if (get_loc_on_region(desktop, *icon, offset(zone, origin))) return true;
  return false;
}

// The game window's size in a supported class.
platform::Size game_window_size(const std::string& res) {
  const GameWindowSize size = res == cWIN_RES_TYPE_SMALL ? kGameWindowSizeSmall : kGameWindowSizeLarge;
  return {size.width, size.height};
}

// The log lines and records of one chapter, boss by boss in time-zone order;
// the records are appended to botam_list (none when it is null).
void emit_chapter(const ChapterRead& chapter, std::vector<BotamRecord>* botam_list) {
  if (chapter.passed) {
    LOG_DEBUG("{}{}", chapter.entry->name, cLOG_CHAP_PASS_SUFFIX);
    return;
  }
  for (const BossRead& boss : chapter.bosses) {
    LOG_DEBUG("{}{}", cLOG_LOC_PREFIX, format_loc(boss.loc));
    if (!boss.loc) {
      LOG_DEBUG("{}{}", cLOG_CLOCK_ICON_NOT_FOUND, boss.boss_name);
      continue;
    }
    if (!boss.text) continue;
    const std::string text = erase_all(*boss.text, cTEXT_REMAINING);
    LOG_INFO("{} : {}", boss.boss_name, log_excerpt(text));

    if (text == cTEXT_APPEARING_NOW) {
      bool blessed = false;
      if (has_blessed_check(boss.boss_name)) {
        if (boss.blessed && boss.blessed->find(cTEXT_BLESSED) != std::string::npos) {
          LOG_INFO("{}{}", cLOG_BLESSED_RESULT_YES, boss.boss_name);
          blessed = true;
        } else {
          LOG_INFO("{}{}", cLOG_BLESSED_RESULT_NO, boss.boss_name);
        }
      }
      if (botam_list)
        botam_list->push_back(make_appearing_now_botam(boss.capture_time, boss.boss_name, *chapter.entry, blessed));
      continue;
    }

    // Not a time span (or one too large for the calendar): the boss is skipped.
    if (std::optional<BotamRecord> record =
            make_counting_down_botam_from_text(text, boss.capture_time, boss.boss_name, *chapter.entry))
      if (botam_list) botam_list->push_back(std::move(*record));
  }
}

}  // namespace

std::future<BotamScanHost::Snapshot> BotamScanHost::request_snapshot_locked() {
  queue_read_gui_values_for_ocr();
  std::promise<Snapshot> answer;
  answer.set_value(snapshot_locked());
  return answer.get_future();
}

Rect botam_capture_region(const Rect& zone, const Rect& icon) {
  const int left = icon.left + icon.width;
  return {left, zone.top, (zone.left + zone.width) - left, zone.height};
}

VeBotamCheckThread::VeBotamCheckThread(BotamScanHost& host, int odin_index, platform::Desktop& desktop,
                                       cloud::VisionClient* recogniser, ScanWaits waits)
    : frame(host), odin_index_(odin_index), desktop_(desktop), recogniser_(recogniser), waits_(waits) {}

VeBotamCheckThread::~VeBotamCheckThread() { stop_botam_check(); }

void VeBotamCheckThread::start_botam_check() {
  running_ = true;
  botam_check_thread.emplace([this] { do_botam_check(); });
}

void VeBotamCheckThread::stop_botam_check() {
  if (botam_check_thread) {
    if (botam_check_thread->joinable()) botam_check_thread->join();
    botam_check_thread.reset();
  }
}

void VeBotamCheckThread::do_botam_check() {
  // An exception leaving a std::thread would end the process: the scan ends
  // here instead, and the program runs on.
  try {
    scan();
  } catch (const platform::PointerAbortError& e) {
    // The user asked for the end: nothing more to tell.
    LOG_ERROR("{}{}", cLOG_BOTAM_CHECK_FAILED, e.what());
  } catch (const platform::InputDesktopError& e) {
    // The system's words for the log; the user reads what happened.
    LOG_ERROR("{}{}", cLOG_BOTAM_CHECK_FAILED, e.what());
    frame.queue_scan_failed(cMSG_SCREEN_LOCKED);
  } catch (const std::exception& e) {
    LOG_ERROR("{}{}", cLOG_BOTAM_CHECK_FAILED, e.what());
    frame.queue_scan_failed(e.what());
  } catch (...) {
    LOG_ERROR("{}?", cLOG_BOTAM_CHECK_FAILED);
    frame.queue_scan_failed("?");
  }
  running_ = false;
  frame.scan_ended();
}

void VeBotamCheckThread::checkpoint(PipelinedRecognition* recognition) const {
  if (recognition)
    if (std::exception_ptr failed = recognition->failure()) std::rethrow_exception(failed);
  token_.check();
}

struct VeBotamCheckThread::Run {
  platform::WindowPtr window;  // the chosen game window, kept for the whole scan
  std::string res;             // the class the scan started in
  const NoreunLayout* layout = nullptr;
  BotamScanHost::Snapshot snap;
  // The clock icon template, read when the first boss is searched for: a
  // scan that passes every chapter never needs it.
  std::optional<platform::Image> icon;
};

void VeBotamCheckThread::scan() {
  Run run;
  if (!prepare(run)) return;
  open_timetable(run);
  std::vector<BotamRecord> botam_list = read_chapters(run);
  // 10. Hand the records over before the timetable is closed.
  frame.queue_set_guild_interval_boss_time(std::move(botam_list));
  close_timetable(run);
}

bool VeBotamCheckThread::prepare(Run& run) {
  // 1. The chosen game window, brought to the front; kept for the whole scan.
  run.window = check_odin_window(odin_index_, true).first;
  if (!run.window) {
    frame.queue_update_status_bar();
    return false;
  }

  // 2. Only the supported classes have a layout.
  run.res = get_win_res_type(desktop_);
  if (run.res == cWIN_RES_TYPE_NONSUPPORT) {
    LOG_DEBUG("{}", cLOG_UNSUPPORTED_RES_SCAN);
    return false;
  }

  // The process-wide client unless the creator gave one (created at start-up).
  if (!recogniser_) recogniser_ = &cloud::client();

  // 3. to 5. The snapshot of the scan settings: asked for, then awaited for
  // at least the fixed wait, however busy the GUI thread is meanwhile.
  std::future<BotamScanHost::Snapshot> answer;
  {
    std::lock_guard lock(frame.gui_lock());
    answer = frame.request_snapshot_locked();
  }
  token_.wait(waits_.snapshot);
  token_.check();
  while (answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) token_.check();
  run.snap = answer.get();

  // 6. The values of the class.
  run.layout = &layout_for(run.res);

  // No blind clicks: the game at the size the tables hold for (in front and
  // under each click point: aim).
  checkpoint(nullptr);
  if (std::optional<std::string> refusal = odin_window_geometry_refusal(*run.window, game_window_size(run.res)))
    throw ScanRefusedError(*refusal);
  return true;
}

platform::Point VeBotamCheckThread::aim(Run& run, platform::Point relative) {
  // A display that changed since the start: the tables no longer fit it.
  const std::string res = get_win_res_type(desktop_);
  if (res != run.res)
    throw ScanRefusedError(res == cWIN_RES_TYPE_NONSUPPORT ? cMSG_CHANGED_TO_UNSUPPORTED_RESOLUTION
                                                           : cMSG_RESOLUTION_CHANGED_DURING_SCAN);
  const platform::Point at = get_abs_position(*run.window, relative.x, relative.y);
  if (std::optional<std::string> refusal = odin_click_refusal(desktop_, *run.window, at))
    throw ScanRefusedError(*refusal);
  return at;
}

void VeBotamCheckThread::click(Run& run, platform::Point relative) {
  const platform::Point at = aim(run, relative);
  desktop_.click(at.x, at.y);
}

void VeBotamCheckThread::open_timetable(Run& run) {
  // 7. Open the timetable, and see that the game drew it: the watched region
  // changed, or shows a clock icon (open already: a scan that ended early
  // leaves it so). A timetable that shows late is looked for again until
  // the limit; the first chapter is clicked only once it showed.
  checkpoint(nullptr);
  platform::WindowRef& win = *run.window;
  const NoreunLayout& layout = *run.layout;
  const platform::Point open = aim(run, layout.open);
  const platform::Rect watch = offset(timetable_watch_region(layout), {win.left(), win.top()});
  const platform::Image before = desktop_.capture(watch);
  desktop_.click(open.x, open.y);
  token_.wait(waits_.after_open);
  token_.check();
  const auto looked_from = std::chrono::steady_clock::now();
  const auto until = looked_from + waits_.open_limit;
  while (true) {
    const ScreenChange change = compare_captures(before, desktop_.capture(watch));
    if (change == ScreenChange::kChanged) break;
    if (change == ScreenChange::kUnchanged && shows_clock_icon(desktop_, win, layout, run.icon)) {
      LOG_DEBUG("{}", cLOG_TIMETABLE_ALREADY_OPEN);
      return;
    }
    if (std::chrono::steady_clock::now() >= until)
      throw ScanRefusedError(change == ScreenChange::kBlack ? cMSG_GAME_CAPTURE_BLACK : cMSG_GAME_DID_NOT_REACT);
    token_.wait(waits_.open_poll);
    token_.check();
  }
  const auto late =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - looked_from);
  if (late >= waits_.open_poll && late.count() > 0) LOG_DEBUG("{}{} ms", cLOG_TIMETABLE_SHOWED_LATE, late.count());
}

std::vector<BotamRecord> VeBotamCheckThread::read_chapters(Run& run) {
  // 8. The chapters the character reaches, then the dungeon.
  const std::vector<ChapterEntry> chapters = get_chap_boss_info_by_charac_max_chap(run.snap.max_charac_chap);
  std::vector<BotamRecord> botam_list;
  std::size_t scanned = 0, icons = 0;  // chapters clicked and read; clock icons found in them

  // 9. Each chapter: clicked, captured and handed to the recognition, which
  // reads it while the next chapters are clicked. Its log lines and records
  // follow in chapter order as soon as it and every chapter before it are read.
  std::vector<ChapterRead> reads(chapters.size());  // never resized: the recognition holds pointers into it
  std::size_t reached = 0, emitted = 0;             // chapter entries gone through; logged
  auto emit_ready = [&](PipelinedRecognition& recognition, std::vector<BotamRecord>* list) {
    while (emitted < reached && recognition.complete(reads[emitted])) emit_chapter(reads[emitted++], list);
  };
  {
    PipelinedRecognition recognition(*recogniser_, token_);
    try {
      for (size_t ci = 0; ci < chapters.size(); ++ci) {
        const ChapterEntry& chap = chapters[ci];
        ChapterRead& read = reads[ci];
        read.entry = &chap;
        const size_t flag = ci + 1 == chapters.size() ? cDUNGEON_CHAP_INDEX : ci;
        if (run.snap.pass[flag]) {
          read.passed = true;
          reached = ci + 1;
          emit_ready(recognition, &botam_list);
          continue;
        }

        checkpoint(&recognition);
        click(run, chap.click_point(run.res));
        token_.wait(waits_.after_chapter);
        checkpoint(&recognition);

        // The installed catalogue holds at most one boss per time zone.
        capture_chapter(desktop_, *run.window, *run.layout, run.icon, read);
        ++scanned;
        for (const BossRead& boss : read.bosses) icons += boss.loc.has_value();
        recognition.submit(read);
        reached = ci + 1;
        emit_ready(recognition, &botam_list);
      }
      recognition.wait_all();
      emit_ready(recognition, &botam_list);
    } catch (const ScanCancelled&) {
      // Cancelled by a failed request: that request's error ends the scan.
      recognition.stop();
      emit_ready(recognition, nullptr);
      if (std::exception_ptr failed = recognition.failure()) std::rethrow_exception(failed);
      throw;
    } catch (...) {
      // The scan ends here: no more requests; what was read is still logged.
      token_.cancel();
      recognition.stop();
      emit_ready(recognition, nullptr);
      throw;
    }
  }

  // Chapters read, and not one clock icon among them: this is no timetable
  // (a wrong window, the wrong interface scale), not a list of no bosses.
  // Icons, but no time read beside any: not a list of no bosses either.
  if (scanned > 0 && icons == 0) throw ScanRefusedError(cMSG_NO_CLOCK_ICON_FOUND);
  if (scanned > 0 && botam_list.empty()) throw ScanRefusedError(cMSG_NO_BOSS_TIME_READ);
  return botam_list;
}

void VeBotamCheckThread::close_timetable(Run& run) {
  // 11. Close the timetable.
  checkpoint(nullptr);
  click(run, run.layout->close);
  token_.wait(waits_.after_close);
}

}  // namespace serindo
