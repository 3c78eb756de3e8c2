// The store's retry policy: which answers are repeated, how long it pauses,
// and that every operation ends within its bound.

#include "store/retry.h"

#include "store/firestore_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace serindo::store {
namespace {

using std::chrono::milliseconds;
using Clock = RetrySchedule::Clock;
using grpc::StatusCode;

TEST(RetryPolicy, OnlyFailuresThatPassAreRepeated) {
  const struct {
    StatusCode code;
    bool repeated;
  } cases[] = {
      {StatusCode::UNAVAILABLE, true},
      {StatusCode::DEADLINE_EXCEEDED, true},
      {StatusCode::ABORTED, true},
      {StatusCode::RESOURCE_EXHAUSTED, true},
      {StatusCode::OK, false},
      {StatusCode::CANCELLED, false},
      {StatusCode::UNKNOWN, false},
      {StatusCode::INVALID_ARGUMENT, false},
      {StatusCode::NOT_FOUND, false},
      {StatusCode::ALREADY_EXISTS, false},
      {StatusCode::PERMISSION_DENIED, false},
      {StatusCode::FAILED_PRECONDITION, false},
      {StatusCode::OUT_OF_RANGE, false},
      {StatusCode::UNIMPLEMENTED, false},
      {StatusCode::INTERNAL, false},
      {StatusCode::DATA_LOSS, false},
      {StatusCode::UNAUTHENTICATED, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_retryable(c.code), c.repeated) << static_cast<int>(c.code);
    // A failure that does not pass is given up at once, with the whole bound left.
    RetrySchedule schedule(RetryPolicy{}, Clock::now(), 1);
    EXPECT_EQ(schedule.next_pause(c.code, Clock::now()).has_value(), c.repeated) << static_cast<int>(c.code);
  }
}

TEST(RetryPolicy, PausesDoubleUpToTheirCeilingAndAreJittered) {
  const RetryPolicy policy;
  const struct {
    int repetition;
    int nominal_ms;
  } cases[] = {{1, 500}, {2, 1000}, {3, 2000}, {4, 4000}, {5, 4000}, {40, 4000}, {1000, 4000}};
  for (const auto& c : cases) {
    EXPECT_EQ(nominal_pause(policy, c.repetition), milliseconds(c.nominal_ms)) << c.repetition;
    // The pause taken lies in [nominal / 2, nominal], and spreads over that range.
    milliseconds lowest = milliseconds::max(), highest = milliseconds::min();
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
      RetryPolicy roomy = policy;
      roomy.bound = std::chrono::hours(1);
      const Clock::time_point start = Clock::now();
      RetrySchedule schedule(roomy, start, seed);
      std::optional<milliseconds> pause;
      for (int i = 0; i < c.repetition && i < 50; ++i) pause = schedule.next_pause(StatusCode::UNAVAILABLE, start);
      ASSERT_TRUE(pause);
      lowest = std::min(lowest, *pause);
      highest = std::max(highest, *pause);
    }
    EXPECT_GE(lowest.count(), c.nominal_ms / 2) << c.repetition;
    EXPECT_LE(highest.count(), c.nominal_ms) << c.repetition;
    EXPECT_LT(lowest.count(), c.nominal_ms * 6 / 10) << "no jitter at repetition " << c.repetition;
    EXPECT_GT(highest.count(), c.nominal_ms * 9 / 10) << "no jitter at repetition " << c.repetition;
  }
}

// Runs a whole operation on a made-up clock against a store whose every
// attempt fails with `code` after `attempt_takes` (at most its budget): the
// attempts made and when the last one ended, from the start.
struct Outcome {
  int attempts = 0;
  milliseconds ended{0};
  std::vector<milliseconds> budgets;
};
Outcome run_against(const RetryPolicy& policy, StatusCode code, milliseconds attempt_takes, std::uint64_t seed) {
  const Clock::time_point start{};
  Clock::time_point now = start;
  RetrySchedule schedule(policy, start, seed);
  Outcome run;
  for (;;) {
    const milliseconds budget = schedule.attempt_budget(now, kRequestDeadline);
    run.budgets.push_back(budget);
    ++run.attempts;
    now += std::min(attempt_takes, budget);
    const std::optional<milliseconds> pause = schedule.next_pause(code, now);
    if (!pause) break;
    now += *pause;
  }
  run.ended = std::chrono::duration_cast<milliseconds>(now - start);
  return run;
}

TEST(RetryPolicy, EveryOperationEndsWithinItsBound) {
  const RetryPolicy policy;  // 15 s in all
  const struct {
    const char* store;
    StatusCode code;
    int attempt_ms;
    int min_attempts, max_attempts;
    int min_end_ms;  // the operation is not given up long before its bound either
  } cases[] = {
      // Connections refused at once: 0.5, 1, 2, 4, 4 ... s apart (jittered).
      {"refusing", StatusCode::UNAVAILABLE, 5, 5, 12, 10000},
      // Every attempt waits out its deadline: still three of them, the last
      // one shorter, fill the bound (each on a new connection).
      {"silent", StatusCode::DEADLINE_EXCEEDED, 60000, 3, 3, 14000},
      {"busy", StatusCode::RESOURCE_EXHAUSTED, 300, 4, 12, 10000},
      {"conflicting", StatusCode::ABORTED, 50, 5, 12, 10000},
      {"refusing the request", StatusCode::PERMISSION_DENIED, 50, 1, 1, 0},
  };
  for (const auto& c : cases) {
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
      const Outcome run = run_against(policy, c.code, milliseconds(c.attempt_ms), seed);
      EXPECT_GE(run.attempts, c.min_attempts) << c.store << " seed " << seed;
      EXPECT_LE(run.attempts, c.max_attempts) << c.store << " seed " << seed;
      EXPECT_LE(run.ended, policy.bound) << c.store << " seed " << seed;
      EXPECT_GE(run.ended.count(), c.min_end_ms) << c.store << " seed " << seed;
      // No attempt starts with less than the least useful time left.
      for (size_t i = 1; i < run.budgets.size(); ++i)
        EXPECT_GE(run.budgets[i], policy.min_attempt) << c.store << " attempt " << i + 1;
    }
  }
}

TEST(RetryPolicy, NoneMakesOneAttemptWithTheWholeDeadline) {
  const Outcome run = run_against(RetryPolicy::none(), StatusCode::UNAVAILABLE, milliseconds(5), 7);
  EXPECT_EQ(run.attempts, 1);
  EXPECT_EQ(run.budgets.at(0), kRequestDeadline);
}

}  // namespace
}  // namespace serindo::store
