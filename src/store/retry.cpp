/*
 * Decides whether, when and for how long a failed request is tried again, and does the waiting in
 * between. The caller asks a RetrySchedule for attempt_budget before an attempt and for next_pause
 * after a failed one, then hands the pause to pause_before_repetition. The schedule counts
 * failures itself, so next_pause must be called exactly once per failed attempt. The process-wide
 * default policy is separate, copied in and out under a mutex.
 */
#include "store/retry.h"

#include <grpc/grpc.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace serindo::store {

using std::chrono::milliseconds;

namespace {
std::mutex default_mutex;
RetryPolicy default_policy;  // default_mutex
}  // namespace

RetryPolicy default_retry_policy() {
  std::lock_guard lock(default_mutex);
  return default_policy;
}

void set_default_retry_policy(const RetryPolicy& policy) {
  std::lock_guard lock(default_mutex);
  default_policy = policy;
}

bool is_retryable(grpc::StatusCode code) {
  switch (code) {
    case grpc::StatusCode::UNAVAILABLE:
    case grpc::StatusCode::DEADLINE_EXCEEDED:
    case grpc::StatusCode::ABORTED:
    case grpc::StatusCode::RESOURCE_EXHAUSTED:
      return true;
    default:
      return false;
  }
}

milliseconds nominal_pause(const RetryPolicy& policy, int repetition) {
  // With the defaults this gives 500, 1000, 2000, 4000 and then stays at 4000 ms; stopping at
  // max_pause also keeps the doubling from running on.
  milliseconds pause = policy.first_pause;
  for (int i = 1; i < repetition && pause < policy.max_pause; ++i) pause *= 2;
  return std::min(pause, policy.max_pause);
}

RetrySchedule::RetrySchedule(const RetryPolicy& policy, Clock::time_point start, std::uint64_t seed)
    : policy_(policy), start_(start), random_(seed) {}

milliseconds RetrySchedule::attempt_budget(Clock::time_point now, milliseconds request_deadline) const {
  const Clock::time_point end = start_ + policy_.bound;
  if (policy_.bound <= milliseconds(0) || now >= end) return request_deadline;  // the first attempt always runs
  const auto left = std::chrono::duration_cast<milliseconds>(end - now);
  return std::min(request_deadline, left);
}

std::optional<milliseconds> RetrySchedule::next_pause(grpc::StatusCode code, Clock::time_point now) {
  ++failures_;
  if (!is_retryable(code)) return std::nullopt;
  const milliseconds nominal = nominal_pause(policy_, failures_);
  std::uniform_int_distribution<milliseconds::rep> draw(nominal.count() / 2, nominal.count());
  const milliseconds pause(draw(random_));
  // With the defaults, a failure at 11 s and a drawn pause of 3.5 s would need 15.5 s of the 15,
  // so the operation gives up. RetryPolicy::none() ends here after its first failure.
  if (now + pause + policy_.min_attempt > start_ + policy_.bound) return std::nullopt;
  return pause;
}

void pause_before_repetition(grpc::Channel& channel, std::chrono::milliseconds pause) {
  const auto end = std::chrono::system_clock::now() + pause;
  grpc_connectivity_state state = channel.GetState(/*try_to_connect=*/false);
  if (state == GRPC_CHANNEL_READY) {
    std::this_thread::sleep_until(end);
    return;
  }
  grpc::experimental::ChannelResetConnectionBackoff(&channel);
  state = channel.GetState(/*try_to_connect=*/true);
  // WaitForStateChange returns false once end has passed; after any other change the loop asks for
  // a connection again, as the channel may have gone idle.
  while (state != GRPC_CHANNEL_READY && channel.WaitForStateChange(state, end))
    state = channel.GetState(/*try_to_connect=*/true);
  if (state != GRPC_CHANNEL_READY) std::this_thread::sleep_until(end);
}

}  // namespace serindo::store
