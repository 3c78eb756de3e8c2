#pragma once

// The simulated game: what it shows (the timetable open or closed, which
// chapter), how it answers a click, and the click log. A window backend feeds
// it clicks in window pixels and has it paint on its canvas.

#include <filesystem>
#include <fstream>
#include <string>

#include "canvas.h"
#include "scenario.h"

namespace gamesim {

// What a click hit: "open", "close", "chapter" (with the chapter's index in
// the shown list) or "none"; "ignored" when the game drops clicks
// (--ignore-clicks).
struct Hit {
  std::string what = "none";
  int chapter = -1;
};

class Simulator {
 public:
  Simulator(Scenario scenario, Image icon);

  // A click at window pixel (x, y) with button 1 (left), 2 (middle) or 3
  // (right): changes what is shown as the game does.
  Hit click(int x, int y, int button);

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
