// Brief retries while something else holds what a step needs.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/retry.h"

using namespace serindo::platform;
using namespace std::chrono_literals;

namespace {

// Answers the scripted answers in turn, then the last one for ever.
struct Script {
  std::vector<Attempt> answers;
  int calls = 0;
  Attempt operator()() {
    const auto i = static_cast<std::size_t>(calls++);
    return i < answers.size() ? answers[i] : answers.back();
  }
};

TEST(RetryWhileBusy, RetriesOnlyWhileBusyAndStopsAtTheFirstAnswerThatSettles) {
  struct Case {
    const char* what;
    std::vector<Attempt> answers;
    Attempt result;
    int tries;
  } cases[] = {
      {"done at once", {Attempt::kDone}, Attempt::kDone, 1},
      {"refused for good at once", {Attempt::kFailed}, Attempt::kFailed, 1},
      {"released after two busy tries", {Attempt::kBusy, Attempt::kBusy, Attempt::kDone}, Attempt::kDone, 3},
      {"busy, then refused for good", {Attempt::kBusy, Attempt::kFailed}, Attempt::kFailed, 2},
  };
  for (const auto& c : cases) {
    Script script{c.answers};
    int tries = 0;
    EXPECT_EQ(retry_while_busy(script, {1000ms, 1ms}, &tries), c.result) << c.what;
    EXPECT_EQ(tries, c.tries) << c.what;
  }
}

TEST(RetryWhileBusy, AHoldThatOutlastsTheBudgetEndsBusyAfterSeveralTries) {
  Script script{{Attempt::kBusy}};
  int tries = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(retry_while_busy(script, {60ms, 10ms}, &tries), Attempt::kBusy);
  const auto took = std::chrono::steady_clock::now() - start;
  // Every try but the first follows a pause, and none starts after the budget.
  EXPECT_GE(tries, 2);
  EXPECT_LE(tries, 7);
  EXPECT_GE(took, 10ms * (tries - 1));
}

TEST(RetryWhileBusy, NoBudgetMeansOneTry) {
  Script script{{Attempt::kBusy}};
  int tries = 0;
  EXPECT_EQ(retry_while_busy(script, {0ms, 50ms}, &tries), Attempt::kBusy);
  EXPECT_EQ(tries, 1);
}

}  // namespace
