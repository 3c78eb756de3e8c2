#pragma once

// When and how often a store request is sent again. Every request the program
// makes is safe to repeat: the reads change nothing, and the batch of merges
// writes the same fields again. So a request that failed for a reason that
// passes (the store unreachable or too slow, a transaction conflict, a quota
// momentarily used up) is repeated after a pause that doubles each time, with
// jitter so that many clients cut off together do not come back together,
// within a bound on the whole operation, after which it fails as before.
//
// Threads: any thread; plain values and pure functions. FirestoreClient runs
// the loop.

#include <grpcpp/channel.h>
#include <grpcpp/support/status_code_enum.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>

namespace serindo::store {

struct RetryPolicy {
  // Nominal pause before the first repetition; each further one doubles it,
  // up to max_pause. The pause actually taken is drawn uniformly from
  // [nominal / 2, nominal].
  std::chrono::milliseconds first_pause{500};
  std::chrono::milliseconds max_pause{4000};
  // From the start of the first attempt to the end of the last one. An
  // attempt's own deadline never reaches past it.
  std::chrono::milliseconds bound{15000};
  // No repetition starts with less than this left of the bound: a shorter
  // attempt could only end at the bound with "deadline exceeded", hiding why
  // the ones before it failed.
  std::chrono::milliseconds min_attempt{1000};

  // A single attempt, never repeated (tests that want the first failure).
  static RetryPolicy none() { return RetryPolicy{.bound = std::chrono::milliseconds(0)}; }
};

// The policy every StoreOptions starts with (the one above unless a test has
// set another before opening its store, to keep a store that stays away from
// holding it for the whole bound). Threads: any thread.
RetryPolicy default_retry_policy();
void set_default_retry_policy(const RetryPolicy& policy);

// The store's answers that pass: UNAVAILABLE, DEADLINE_EXCEEDED, ABORTED and
// RESOURCE_EXHAUSTED. Every other failure would come back the same.
bool is_retryable(grpc::StatusCode code);

// The nominal pause before repetition n (1 for the first).
std::chrono::milliseconds nominal_pause(const RetryPolicy& policy, int repetition);

// One operation's schedule: started when its first attempt starts.
class RetrySchedule {
 public:
  using Clock = std::chrono::steady_clock;

  RetrySchedule(const RetryPolicy& policy, Clock::time_point start, std::uint64_t seed);

  // How long the attempt starting at `now` may take: the request deadline,
  // cut at the bound.
  std::chrono::milliseconds attempt_budget(Clock::time_point now, std::chrono::milliseconds request_deadline) const;

  // After an attempt that failed with `code` and ended at `now`: the pause
  // before the next attempt, or nothing when the failure does not pass or the
  // bound leaves no room for another attempt.
  std::optional<std::chrono::milliseconds> next_pause(grpc::StatusCode code, Clock::time_point now);

  // Attempts that failed so far (the next_pause calls).
  int failures() const { return failures_; }

 private:
  RetryPolicy policy_;
  Clock::time_point start_;
  std::mt19937_64 random_;
  int failures_ = 0;
};

// The pause before a repetition of a request on `channel`. gRPC's own
// reconnection backs off further with every failed connection and, between
// attempts, fails calls at once with the last connection's error: a server
// that is back would not be tried again for seconds. So a channel that is not
// ready starts a fresh connection attempt, and the pause ends early once it
// is ready. A channel that is ready already (the server answered, but could
// not take the request now) waits the whole pause: asking again at once
// would hammer a server that is busy. Blocks the calling thread.
void pause_before_repetition(grpc::Channel& channel, std::chrono::milliseconds pause);

}  // namespace serindo::store
