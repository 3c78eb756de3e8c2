// The window's mailbox: every call reaches the window's thread only through
// the window's queue; the scan's calls let the next ones run from a box's
// modal loop, the store's completions hold theirs back until it is dismissed.
#include "ui/window_mailbox.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

using namespace serindo;

namespace {

TEST(WindowMailbox, EveryCallGoesThroughTheQueueAndEachOfItsQueuesKeepsItsDrainRule) {
  std::deque<WindowMailbox::Call> main_loop;  // what the toolkit would run later
  WindowMailbox mailbox([&](WindowMailbox::Call call) { main_loop.push_back(std::move(call)); });
  auto run_main_loop = [&] {
    while (!main_loop.empty()) {
      WindowMailbox::Call next = std::move(main_loop.front());
      main_loop.pop_front();
      next();
    }
  };
  std::vector<std::string> seen;
  // In each queue the first call shows a box, whose modal loop runs the main loop.
  for (auto [name, calls] : {std::pair{"scan", &mailbox.scan_calls()}, {"store", &mailbox.store_completions()}}) {
    const std::string lane = name;
    calls->post([&, lane] {
      seen.push_back(lane + " shown");
      run_main_loop();
      seen.push_back(lane + " dismissed");
    });
    calls->post([&, lane] { seen.push_back(lane + " next"); });
  }
  mailbox.post([&] { seen.push_back("alone"); });
  EXPECT_TRUE(seen.empty());  // nothing runs before the main loop does
  EXPECT_EQ(main_loop.size(), 5u);
  run_main_loop();
  EXPECT_EQ(seen, (std::vector<std::string>{"scan shown", "scan next", "store shown", "alone", "store dismissed",
                                            "store next", "scan dismissed"}));
}

}  // namespace
