#pragma once

// The program's one connection to the relay: a gRPC channel over TLS with
// the roots the program trusts (cloud/trusted_roots.h, the carried roots
// among them on Windows), or plain to this machine; keepalive pings on a
// call that waits, reconnection soon after a gap. And how one call is made:
// each attempt with its deadline, repeated after a failure that passes
// (store/retry.h), as the store's own calls are.
//
// Threads: the channel is gRPC's and thread-safe; RelayCalls holds only
// constant values and may be used from several threads at once.

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <memory>
#include <string>

#include "relay/client/relay_settings.h"
#include "store/retry.h"

namespace serindo::relay {

struct RelayChannelOptions {
  // PEM roots the relay's certificate must chain to; empty: the program's
  // (the system's, with the carried ones where gRPC has none of its own).
  std::string tls_root_certs;
};

// Throws RelaySettingsError when the channel cannot be set up.
std::shared_ptr<grpc::Channel> open_relay_channel(const RelaySettings& settings,
                                                  const RelayChannelOptions& options = {});

// How the calls of one kind are made.
struct RelayCallOptions {
  std::chrono::milliseconds deadline{10000};  // of each attempt
  store::RetryPolicy retry = store::default_retry_policy();
};

class RelayCalls {
 public:
  RelayCalls(std::shared_ptr<grpc::Channel> channel, std::string target, RelayCallOptions options)
      : channel_(std::move(channel)), target_(std::move(target)), options_(options) {}

  // Runs attempt(context) until it succeeds, fails for good or the policy's
  // bound is reached, and returns the last status. Each repetition is logged
  // with `what` and the failure's description.
  template <typename Attempt>
  grpc::Status run(const std::string& what, Attempt attempt) const;

  const std::shared_ptr<grpc::Channel>& channel() const { return channel_; }
  const std::string& target() const { return target_; }

 private:
  void prepare(grpc::ClientContext& context, std::chrono::milliseconds budget) const;
  // The pause before a repetition: at most `pause`, less once the channel
  // has connected again.
  void reconnect_within(std::chrono::milliseconds pause) const;
  void log_repetition(const std::string& what, int failures, std::chrono::milliseconds pause,
                      const grpc::Status& status) const;
  static std::uint64_t next_seed();

  std::shared_ptr<grpc::Channel> channel_;
  std::string target_;
  RelayCallOptions options_;
};

template <typename Attempt>
grpc::Status RelayCalls::run(const std::string& what, Attempt attempt) const {
  using Clock = store::RetrySchedule::Clock;
  store::RetrySchedule schedule(options_.retry, Clock::now(), next_seed());
  for (;;) {
    grpc::ClientContext context;
    prepare(context, schedule.attempt_budget(Clock::now(), options_.deadline));
    grpc::Status status = attempt(context);
    if (status.ok()) return status;
    const auto pause = schedule.next_pause(status.error_code(), Clock::now());
    if (!pause) return status;
    log_repetition(what, schedule.failures(), *pause, status);
    reconnect_within(*pause);
  }
}

}  // namespace serindo::relay
