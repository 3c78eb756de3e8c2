// The GUI thread's mailbox: calls from any thread run in posting order when
// drained; a drain inside a call runs the next ones or returns, as the
// mailbox was made; a closed mailbox runs what waits and takes nothing more.
#include "ui/gui_mailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace serindo;

namespace {

// A mailbox whose first call "shows a box": its modal loop drains again.
std::vector<std::string> nested_drain(GuiMailbox::Nested nested) {
  GuiMailbox box(nested, {});
  std::vector<std::string> seen;
  box.post([&] {
    seen.push_back("first shown");
    box.drain();  // the box's modal loop handles the queued wake-up
    seen.push_back("first dismissed");
  });
  box.post([&] { seen.push_back("second"); });
  box.post([&] { seen.push_back("third"); });
  box.drain();
  EXPECT_TRUE(box.empty());
  return seen;
}

TEST(GuiMailbox, ADrainInsideACallRunsTheNextOnesOrLeavesThemToTheOuterDrain) {
  EXPECT_EQ(nested_drain(GuiMailbox::Nested::kRunsNext),
            (std::vector<std::string>{"first shown", "second", "third", "first dismissed"}));
  EXPECT_EQ(nested_drain(GuiMailbox::Nested::kReturns),
            (std::vector<std::string>{"first shown", "first dismissed", "second", "third"}));
}

TEST(GuiMailbox, CallsFromManyThreadsRunOnceEachInEachThreadsOrderAndOnlyWhenDrained) {
  std::atomic<int> wakes{0};
  GuiMailbox box(GuiMailbox::Nested::kReturns, [&] { ++wakes; });
  constexpr int kThreads = 4, kCalls = 200;
  std::vector<std::vector<int>> seen(kThreads);  // touched by the calls only: this thread
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) box.post([&, t, i] { seen[t].push_back(i); });
    });
  for (auto& p : posters) p.join();
  EXPECT_EQ(wakes, kThreads * kCalls);
  for (const auto& calls : seen) EXPECT_TRUE(calls.empty());
  box.drain();
  for (const auto& calls : seen) {
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(kCalls));
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(calls[i], i);
  }
}

TEST(GuiMailbox, CloseRunsWhatWaitsThenDropsLaterCallsAndWakesNoMore) {
  int wakes = 0;
  GuiMailbox box(GuiMailbox::Nested::kRunsNext, [&] { ++wakes; });
  std::vector<std::string> seen;
  box.post([&] {
    seen.push_back("delivery");
    box.post([&] { seen.push_back("posted while closing"); });
  });
  box.close();
  box.post([&] { seen.push_back("after close"); });
  box.drain();
  box.close();
  EXPECT_EQ(seen, (std::vector<std::string>{"delivery"}));
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(box.empty());
}

}  // namespace
