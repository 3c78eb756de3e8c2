// The rule that brings the program's own window in front at a scan's end,
// against a system that grants or refuses the foreground as Windows may.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foreground.h"

using namespace serindo::platform;
using namespace std::chrono_literals;

namespace {

// A system that answers each request as scripted and records what was asked.
class ScriptedFront : public OwnWindowFront {
 public:
  bool in_front = false;
  bool set_answers = false;     // what SetForegroundWindow returns
  bool set_brings = false;      // whether the window then is in front
  bool restore_brings = false;  // whether minimize and restore bring it
  std::vector<std::string> asked;

  bool is_foreground(std::uint64_t) override { return in_front; }
  bool set_foreground(std::uint64_t window) override {
    asked.push_back("set " + std::to_string(window));
    if (set_brings) in_front = true;
    return set_answers;
  }
  void minimize_and_restore(std::uint64_t) override {
    asked.push_back("minimize and restore");
    if (restore_brings) in_front = true;
  }
  void flash(std::uint64_t) override { asked.push_back("flash"); }
};

TEST(OwnWindowFront, IsAskedForAsTheGameIsAndFlashesWhereTheSystemKeepsAnotherInFront) {
  struct Case {
    const char* name;
    bool in_front, set_answers, set_brings, restore_brings;
    FrontOutcome outcome;
    std::vector<std::string> asked;
  } cases[] = {
      {"already in front", true, false, false, false, FrontOutcome::kInFront, {}},
      {"granted", false, true, true, false, FrontOutcome::kInFront, {"set 42"}},
      {"refused, restore lets it",
       false,
       false,
       false,
       true,
       FrontOutcome::kInFront,
       {"set 42", "minimize and restore"}},
      // Windows may answer yes and flash the button instead.
      {"said yes, not done", false, true, false, true, FrontOutcome::kInFront, {"set 42", "minimize and restore"}},
      {"refused throughout",
       false,
       false,
       false,
       false,
       FrontOutcome::kFlashed,
       {"set 42", "minimize and restore", "flash"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedFront system;
    system.in_front = c.in_front;
    system.set_answers = c.set_answers;
    system.set_brings = c.set_brings;
    system.restore_brings = c.restore_brings;
    EXPECT_EQ(bring_own_window_forward(system, 42, 30ms), c.outcome);
    EXPECT_EQ(system.asked, c.asked);
  }
}

}  // namespace
