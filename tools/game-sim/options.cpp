/*
 * Fills one Options in a single left-to-right pass, where a repeated option keeps its last value.
 * A rejected argument ends the process through usage, so callers have no error result to handle.
 * What depends on the whole line, the required scenario and the default images folder, waits until
 * the loop is over.
 */
#include "options.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace gamesim {
namespace {

[[noreturn]] void usage(const std::string& why) {
  std::cerr << "game-sim: " << why
            << "\nusage: game-sim --scenario FILE [--class s|l] [--clicks FILE] [--images DIR]"
               " [--size WxH] [--pos X,Y] [--ready FILE] [--title TEXT] [--ignore-clicks] [--fixed-size]"
               " [--open-delay MS] [--cover-after N [--cover-title TEXT] [--cover-topmost]]\n";
  std::exit(2);
}

}  // namespace

Options parse_options(const std::vector<std::string>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i onto the value, so the loop's own increment then steps past it, while a still refers
    // to the option. Any text counts as a value: "--title --class" sets the title to "--class".
    auto next = [&]() -> const std::string& {
      if (i + 1 >= args.size()) usage(a + " needs a value");
      return args[++i];
    };
    if (a == "--scenario")
      o.scenario = next();
    else if (a == "--class")
      o.res_class = next();
    else if (a == "--clicks")
      o.clicks = next();
    else if (a == "--images")
      o.images = next();
    else if (a == "--ready")
      o.ready = next();
    else if (a == "--title")
      o.title = next();
    else if (a == "--ignore-clicks")
      o.ignore_clicks = true;
    else if (a == "--fixed-size")
      o.fixed_size = true;
    else if (a == "--cover-title")
      o.cover_title = next();
    else if (a == "--cover-topmost")
      o.cover_topmost = true;
    else if (a == "--open-delay") {
      if (std::sscanf(next().c_str(), "%d", &o.open_delay_ms) != 1 || o.open_delay_ms < 0)
        usage("--open-delay wants milliseconds");
    } else if (a == "--cover-after") {
      if (std::sscanf(next().c_str(), "%d", &o.cover_after) != 1 || o.cover_after < 1)
        usage("--cover-after wants a number of clicks");
    } else if (a == "--size") {
      // Both must be positive because 0 stands for a size that was not given.
      if (std::sscanf(next().c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width <= 0 || o.height <= 0)
        usage("--size wants WxH");
    } else if (a == "--pos") {
      if (std::sscanf(next().c_str(), "%d,%d", &o.x, &o.y) != 2) usage("--pos wants X,Y");
    } else
      usage("unknown argument " + a);
  }
  if (o.scenario.empty()) usage("--scenario is required");
  if (o.images.empty()) o.images = std::string(SERINDO_SOURCE_DIR) + "/images";
  return o;
}

// The char8_t copy makes the path read the bytes as UTF-8; built from a std::string it would use
// the native narrow encoding.
std::filesystem::path path_from_utf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace gamesim
