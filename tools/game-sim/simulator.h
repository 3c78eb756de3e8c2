#pragma once

// The simulated game: what it shows (the timetable open or closed, which
// chapter), how it answers a click, and the click log. A window backend feeds
// it clicks in window pixels and has it paint on its canvas.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "canvas.h"
#include "scenario.h"

namespace gamesim {

// What a click hit: "open", "close", "chapter" (with the chapter's index in
// the shown list) or "none" (a click while the timetable is still opening
// too); "ignored" when the game drops clicks (--ignore-clicks); "cover" when
// the window shown over the game (--cover-after) took it.
struct Hit {
  std::string what = "none";
  int chapter = -1;
};

class Simulator {
 public:
  using Clock = std::chrono::steady_clock;

  // open_delay: how long after the open click the timetable shows; before
  // that it takes no click.
  Simulator(Scenario scenario, Image icon, std::chrono::milliseconds open_delay = {});

  // A click at window pixel (x, y) with button 1 (left), 2 (middle) or 3
  // (right): changes what is shown as the game does.
  Hit click(int x, int y, int button);

  // Shows a timetable whose open delay has passed; true when it did (the
  // window is to be painted again).
  bool tick(Clock::time_point now = Clock::now());
  // When tick has something to do next, if anything.
  std::optional<Clock::time_point> next_tick() const { return opens_at_; }

  // The box around the chapter names, window pixels: where the window shown
  // over the game (--cover-after) is put.
  Rect chapter_column() const;

  // The whole window of width w and height h.
  void paint(Canvas& canvas, int w, int h) const;

  const Scenario& scenario() const { return sc_; }
  const Layout& layout() const { return lay_; }

 private:
  Rect open_button() const;
  Rect close_button() const;
  Rect chapter_box(const Chapter& c) const;
  Rect panel() const;
  void paint_timetable(Canvas& canvas) const;

  Scenario sc_;
  const Layout& lay_;
  Image icon_;
  std::chrono::milliseconds open_delay_;
  std::optional<Clock::time_point> opens_at_;  // while opening
  bool open_ = false;
  int shown_ = 0;
};

// Appends one JSON line per click: {"t": ms since epoch, "x", "y" (window
// pixels), "button", "hit", and for a chapter "chapter" (its index in the shown
// list) and "name"}. Without a file it records nothing.
class ClickLog {
 public:
  ClickLog() = default;
  explicit ClickLog(const std::filesystem::path& file);
  void record(const Simulator& sim, int x, int y, int button, const Hit& hit);

 private:
  std::ofstream out_;
};

}  // namespace gamesim
