/*
 * Keeps the timetable closed, opening (opens_at_ set) or open, and moves between these on clicks
 * and time. With an open delay, click only sets the deadline; the timetable opens when the caller
 * runs tick at or after it. ClickLog writes the Hit its caller passes and takes just the chapter's
 * name from the simulator.
 */
#include "simulator.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

namespace gamesim {

// sc_ must stay declared before lay_ and shown_, which are initialised from it once the parameter
// has been moved from.
Simulator::Simulator(Scenario scenario, Image icon, std::chrono::milliseconds open_delay)
    : sc_(std::move(scenario)),
      lay_(layout_for(sc_.res_class)),
      icon_(std::move(icon)),
      open_delay_(open_delay),
      shown_(sc_.initial_chapter) {}

bool Simulator::tick(Clock::time_point now) {
  if (!opens_at_ || now < *opens_at_) return false;
  opens_at_.reset();
  open_ = true;
  return true;
}

Rect Simulator::chapter_column() const {
  int left = 1 << 30, top = 1 << 30, right = -(1 << 30), bottom = -(1 << 30);
  for (const Chapter& c : sc_.chapters) {
    const Rect b = chapter_box(c);
    left = std::min(left, b.x);
    top = std::min(top, b.y);
    right = std::max(right, b.x + b.w);
    bottom = std::max(bottom, b.y + b.h);
  }
  // Without chapters the bounds still hold their starting extremes and would give an inverted
  // rectangle. Otherwise 10 pixels are added on each side: one class "s" chapter centred at (300,
  // 300) gives {190, 272, 220, 56}.
  if (sc_.chapters.empty()) return panel();
  return {left - 10, top - 10, right - left + 20, bottom - top + 20};
}

Rect Simulator::open_button() const { return {lay_.open.x - 24, lay_.open.y - 18, 48, 36}; }
Rect Simulator::close_button() const { return {lay_.close.x - 15, lay_.close.y - 15, 30, 30}; }
Rect Simulator::chapter_box(const Chapter& c) const {
  const int w = sc_.res_class == "s" ? 200 : 230, h = sc_.res_class == "s" ? 36 : 42;
  return {c.point.x - w / 2, c.point.y - h / 2, w, h};
}
Rect Simulator::panel() const { return sc_.res_class == "s" ? Rect{190, 265, 1190, 545} : Rect{250, 370, 1425, 590}; }

Hit Simulator::click(int x, int y, int button) {
  Hit hit;
  // A click during the delay is dropped, so it cannot restart the wait.
  if (button != 1 || opens_at_) return hit;
  // Closing leaves shown_ alone, so the timetable reopens on the chapter last shown.
  if (open_ && close_button().contains(x, y)) {
    hit.what = "close";
    open_ = false;
  } else if (open_) {
    for (size_t i = 0; i < sc_.chapters.size(); ++i)
      if (chapter_box(sc_.chapters[i]).contains(x, y)) {
        hit.what = "chapter";
        hit.chapter = static_cast<int>(i);
        shown_ = hit.chapter;
        break;
      }
  } else if (open_button().contains(x, y)) {
    hit.what = "open";
    if (open_delay_.count() > 0)
      opens_at_ = Clock::now() + open_delay_;
    else
      open_ = true;
  }
  return hit;
}

ClickLog::ClickLog(const std::filesystem::path& file) : out_(file, std::ios::app) {
  if (!out_) {
    // u8string avoids the conversion to the narrow encoding, which can fail for some names on
    // Windows.
    const std::u8string name = file.u8string();
    throw ScenarioError("cannot write " + std::string(name.begin(), name.end()));
  }
}

void ClickLog::record(const Simulator& sim, int x, int y, int button, const Hit& hit) {
  if (!out_.is_open()) return;
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  nlohmann::json j{{"t", ms.count()}, {"x", x}, {"y", y}, {"button", button}, {"hit", hit.what}};
  // The index is not checked against the list, so hit must come from this same simulator.
  if (hit.chapter >= 0) {
    j["chapter"] = hit.chapter;
    j["name"] = sim.scenario().chapters[static_cast<size_t>(hit.chapter)].name;
  }
  out_ << j.dump() << "\n" << std::flush;
}

}  // namespace gamesim
