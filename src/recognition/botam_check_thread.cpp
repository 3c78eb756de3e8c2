#include "recognition/botam_check_thread.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <chrono>
#include <exception>
#include <string>

#include "base/logging.h"
#include "base/resource.h"
#include "cloud/vision_client.h"
#include "game/image.h"
#include "game/resolution.h"
#include "game/ve_window.h"
#include "platform/desktop.h"
#include "recognition/botam_record.h"
#include "recognition/chap_boss.h"
#include "recognition/drawer.h"
#include "recognition/local_datetime.h"
#include "shared/const_data.h"
#include "shared/const_key.h"

namespace serindo {
namespace {

using platform::Rect;

void wait_for(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

// The text without any white-space character (Unicode's White_Space, line
// breaks included). Bytes that are not valid UTF-8 are kept as they are.
std::string remove_whitespace(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c >= 0 && u_isUWhiteSpace(c)) continue;
    out.append(text, static_cast<size_t>(start), static_cast<size_t>(i - start));
  }
  return out;
}

// Removes every occurrence of `what` from `text`.
std::string erase_all(std::string text, const std::string& what) {
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos)) text.erase(pos, what.size());
  return text;
}

// Captures an absolute screen region, has it read and returns the recognised
// text with every white-space character removed; no text when the response
// held no text annotation.
std::optional<std::string> recognise_region(platform::Desktop& desktop, cloud::VisionClient& recogniser,
                                            const Rect& region) {
  const platform::Image image = desktop.capture(region);
  const std::vector<std::uint8_t> png = encode_png(image);
  std::optional<std::string> text = recogniser.detect_text(png);
  if (!text) return std::nullopt;
  return remove_whitespace(*text);
}

// A search result as the log shows it; (0, 0, 0, 0) when nothing was found.
std::string format_loc(const std::optional<Rect>& found) {
  const Rect r = found.value_or(Rect{0, 0, 0, 0});
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.width) + ", " +
         std::to_string(r.height) + ")";
}

}  // namespace

Rect botam_capture_region(const Rect& zone, const Rect& icon) {
  const int left = icon.left + icon.width;
  return {left, zone.top, (zone.left + zone.width) - left, zone.height};
}

VeBotamCheckThread::VeBotamCheckThread(BotamScanHost& host, int odin_index, platform::Desktop& desktop,
                                       cloud::VisionClient* recogniser, ScanWaits waits)
    : frame(host), odin_index_(odin_index), desktop_(desktop), recogniser_(recogniser), waits_(waits) {}

VeBotamCheckThread::~VeBotamCheckThread() { stop_botam_check(); }

void VeBotamCheckThread::start_botam_check() {
  stop_thread = false;
  running_ = true;
  botam_check_thread.emplace([this] { do_botam_check(); });
}

void VeBotamCheckThread::stop_botam_check() {
  stop_thread = true;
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
  } catch (const std::exception& e) {
    LOG_ERROR("{}{}", cLOG_BOTAM_CHECK_FAILED, e.what());
  } catch (...) {
    LOG_ERROR("{}?", cLOG_BOTAM_CHECK_FAILED);
  }
  running_ = false;
}

void VeBotamCheckThread::scan() {
  // 1. The chosen game window, brought to the front; kept for the whole scan.
  platform::WindowPtr window = check_odin_window(odin_index_, true).first;
  if (!window) {
    frame.queue_update_status_bar();
    return;
  }

  // 2. Only the supported classes have a layout.
  const std::string res = get_win_res_type(desktop_);
  if (res == cWIN_RES_TYPE_NONSUPPORT) {
    LOG_DEBUG("{}", cLOG_UNSUPPORTED_RES_SCAN);
    return;
  }

  // The process-wide client unless the creator gave one (created at start-up).
  if (!recogniser_) recogniser_ = &cloud::client();

  // 3. to 5. The snapshot of the scan settings.
  {
    std::lock_guard lock(frame.gui_lock());
    frame.queue_read_gui_values_for_ocr();
  }
  wait_for(waits_.snapshot);
  BotamScanHost::Snapshot snap;
  {
    std::lock_guard lock(frame.gui_lock());
    snap = frame.snapshot_locked();
  }

  // 6. The values of the class.
  const NoreunLayout& layout = layout_for(res);
  platform::WindowRef& win = *window;

  // 7. Open the timetable.
  const auto open = get_abs_position(win, layout.open.x, layout.open.y);
  desktop_.click(open.x, open.y);
  wait_for(waits_.after_open);

  // 8. The chapters the character reaches, then the dungeon.
  const std::vector<ChapterEntry> chapters = get_chap_boss_info_by_charac_max_chap(snap.max_charac_chap);
  std::vector<BotamRecord> botam_list;
  // The clock icon template, read when the first boss is searched for: a scan
  // that passes every chapter never needs it.
  std::optional<platform::Image> icon;

  // 9. Each chapter.
  for (size_t ci = 0; ci < chapters.size(); ++ci) {
    const ChapterEntry& chap = chapters[ci];
    const size_t flag = ci + 1 == chapters.size() ? cDUNGEON_CHAP_INDEX : ci;
    if (snap.pass[flag]) {
      LOG_DEBUG("{}{}", chap.name, cLOG_CHAP_PASS_SUFFIX);
      continue;
    }

    const platform::Point& pos = chap.click_point(res);
    const auto at = get_abs_position(win, pos.x, pos.y);
    desktop_.click(at.x, at.y);
    wait_for(waits_.after_chapter);

    // The installed catalogue holds at most one boss per time zone.
    for (size_t j = 0; j < chap.bosses.size(); ++j) {
      const std::string& boss_name = chap.bosses[j].name;
      const LocalDateTime scan_time = local_now();

      const Rect zone = get_abs_region(win, layout.time_zones.at(j));
      if (!icon) icon = read_png(resource_path(layout.icon_template));
      const std::optional<Rect> loc = get_loc_on_region(desktop_, *icon, zone);
      LOG_DEBUG("{}{}", cLOG_LOC_PREFIX, format_loc(loc));
      if (!loc) {
        LOG_DEBUG("{}{}", cLOG_CLOCK_ICON_NOT_FOUND, boss_name);
        continue;
      }

      std::optional<std::string> read = recognise_region(desktop_, *recogniser_, botam_capture_region(zone, *loc));
      if (!read) continue;
      const std::string text = erase_all(*read, cTEXT_REMAINING);
      LOG_INFO("{} : {}", boss_name, text);

      if (text == cTEXT_APPEARING_NOW) {
        bool blessed = false;
        if (boss_name == kTiw || boss_name == kThor || boss_name == kOdin) {
          const Rect check = get_abs_region(win, layout.chuck_zones.at(boss_name));
          std::optional<std::string> seen = recognise_region(desktop_, *recogniser_, check);
          if (seen && seen->find(cTEXT_BLESSED) != std::string::npos) {
            LOG_INFO("{}{}", cLOG_BLESSED_RESULT_YES, boss_name);
            blessed = true;
          } else {
            LOG_INFO("{}{}", cLOG_BLESSED_RESULT_NO, boss_name);
          }
        }
        botam_list.push_back(make_appearing_now_botam(scan_time, boss_name, chap, blessed));
        continue;
      }

      // Not a time span (or one too large for the calendar): the boss is skipped.
      if (std::optional<BotamRecord> record = make_counting_down_botam_from_text(text, scan_time, boss_name, chap))
        botam_list.push_back(std::move(*record));
    }
  }

  // 10. Hand the records over before the timetable is closed.
  frame.queue_set_guild_interval_boss_time(std::move(botam_list));

  // 11. Close the timetable.
  const auto close = get_abs_position(win, layout.close.x, layout.close.y);
  desktop_.click(close.x, close.y);
  wait_for(waits_.after_close);
}

}  // namespace serindo
