// The store thread on its own: jobs off the calling thread in posting order,
// completions only when the window runs them, in order and one at a time,
// waiting for them at close, and nothing queued lost at the end.
#include "ui/store_thread.h"
#include "ui/window_mailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace serindo;
using namespace std::chrono_literals;

namespace {

// The window's queue of a test without a main loop: the test runs the
// completions itself.
const WindowMailbox::Queue kNoMainLoop = [](WindowMailbox::Call) {};

// A job that waits until the test opens the gate.
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
};

TEST(StoreThread, JobsRunOffTheCallersThreadInOrderAndCompletionsOnlyWhenRun) {
  std::atomic<int> wakes{0};
  WindowMailbox mailbox([&](WindowMailbox::Call) { ++wakes; });
  StoreThread store(mailbox);
  const auto caller = std::this_thread::get_id();
  Gate gate;
  std::vector<std::string> done;  // touched by completions only: the caller's thread
  std::vector<int> order;         // touched by jobs only: the store thread
  for (int i = 0; i < 3; ++i)
    store.post([&, i]() -> StoreThread::Completion {
      if (i == 0) gate.opened.wait();  // the later jobs queue behind it
      EXPECT_NE(std::this_thread::get_id(), caller);
      order.push_back(i);
      return [&, i] {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        done.push_back("job " + std::to_string(i));
      };
    });
  EXPECT_FALSE(store.idle());
  gate.open.set_value();
  while (wakes < 3) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(done.empty());  // nothing runs on the caller's thread unasked
  EXPECT_FALSE(store.idle());
  store.run_completions();
  EXPECT_EQ(done, (std::vector<std::string>{"job 0", "job 1", "job 2"}));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(store.idle());
}

TEST(StoreThread, ACompletionThatShowsAModalBoxDoesNotLetTheNextOneOvertakeIt) {
  WindowMailbox mailbox(kNoMainLoop);
  StoreThread store(mailbox);
  std::vector<std::string> seen;
  store.post([&]() -> StoreThread::Completion {
    return [&] {
      seen.push_back("first shown");
      store.run_completions();  // the box's modal loop handles the queued wake-up
      seen.push_back("first dismissed");
    };
  });
  store.post([&]() -> StoreThread::Completion { return [&] { seen.push_back("second"); }; });
  store.finish();
  EXPECT_EQ(seen, (std::vector<std::string>{"first shown", "first dismissed", "second"}));
}

TEST(StoreThread, FinishWaitsForTheJobUnderWayAndRunsItsCompletion) {
  WindowMailbox mailbox(kNoMainLoop);
  StoreThread store(mailbox);
  bool told = false;
  store.post([&]() -> StoreThread::Completion {
    std::this_thread::sleep_for(200ms);  // a slow store
    return [&] { told = true; };
  });
  store.finish();
  EXPECT_TRUE(told);
  EXPECT_TRUE(store.idle());
}

TEST(StoreThread, CallWaitsForItsAnswerBehindTheQueuedJobsAndPassesErrorsOn) {
  WindowMailbox mailbox(kNoMainLoop);
  StoreThread store(mailbox);
  std::vector<int> order;
  store.post([&]() -> StoreThread::Completion {
    std::this_thread::sleep_for(100ms);
    order.push_back(1);
    return {};
  });
  EXPECT_EQ(store.call([&] {
    order.push_back(2);
    return 42;
  }),
            42);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_THROW(store.call([]() -> int { throw std::runtime_error("no"); }), std::runtime_error);
}

TEST(StoreThread, AJobThatThrowsEndsOnlyItselfAndIsToldInItsPlace) {
  WindowMailbox mailbox(kNoMainLoop);
  StoreThread store(mailbox);
  std::vector<std::string> told;  // completions only: the caller's thread
  store.set_failure_completion([&](const std::string& what) -> StoreThread::Completion {
    return [&, what] { told.push_back("failed: " + what); };
  });
  store.post([]() -> StoreThread::Completion { throw std::runtime_error("a fault"); });
  store.post([&]() -> StoreThread::Completion { return [&] { told.push_back("later"); }; });
  store.post([]() -> StoreThread::Completion { throw 7; });
  store.finish();
  EXPECT_EQ(told, (std::vector<std::string>{"failed: a fault", "later", "failed: unknown error"}));
}

TEST(StoreThread, TheEndRunsTheJobsStillQueued) {
  std::atomic<int> ran{0};
  Gate gate;  // outlives the store, whose end waits for the job that waits on it
  std::thread opener;
  {
    WindowMailbox mailbox(kNoMainLoop);
    StoreThread store(mailbox);
    store.post([&]() -> StoreThread::Completion {
      gate.opened.wait();
      ++ran;
      return [] {};
    });
    for (int i = 0; i < 3; ++i)
      store.post([&]() -> StoreThread::Completion {
        ++ran;
        return [] {};
      });
    opener = std::thread([&] {
      std::this_thread::sleep_for(100ms);
      gate.open.set_value();
    });
  }  // the destructor begins while the first job still waits
  opener.join();
  EXPECT_EQ(ran.load(), 4);  // a delivery queued at the end is still sent
}

}  // namespace
