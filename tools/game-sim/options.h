#pragma once

// The simulator's command line, the same for every window backend.

#include <filesystem>
#include <string>
#include <vector>

namespace gamesim {

struct Options {
  std::string scenario, res_class, clicks, ready, title = "odin";
  std::string images;  // empty: the images folder next to the sources
  int width = 0, height = 0, x = 200, y = 120;
  // A game that drops injected input: every click is logged (hit "ignored")
  // and changes nothing.
  bool ignore_clicks = false;
  // A window of fixed size: it says so to the window manager (its minimum
  // and maximum size are its size) and refuses to be resized.
  bool fixed_size = false;
  // How long after the open click the timetable shows (and takes clicks).
  int open_delay_ms = 0;
  // After this many clicks (0: never) another program's window, titled
  // cover_title, is shown over the chapter names. It takes the front as a
  // notice does; with cover_topmost it stays on top of every other window
  // instead and leaves the front as it was.
  int cover_after = 0;
  std::string cover_title = "업데이트 알림";
  bool cover_topmost = false;
};

// Parses the arguments after the program name (UTF-8). Prints the usage and
// ends the process with status 2 on a malformed command line.
Options parse_options(const std::vector<std::string>& args);

// A path from UTF-8 text, also where the system's narrow encoding is not UTF-8.
std::filesystem::path path_from_utf8(const std::string& text);

}  // namespace gamesim
