#include "relay/client/relay_channel.h"

#include <grpc/grpc.h>

#include <random>
#include <thread>

#include "base/logging.h"
#include "cloud/trusted_roots.h"
#include "store/firestore_client.h"
#include "store/retry.h"

namespace serindo::relay {
namespace {

grpc::ChannelArguments channel_arguments() {
  grpc::ChannelArguments args;
  // Repetitions are ours (RelayCalls), logged one by one.
  args.SetInt(GRPC_ARG_ENABLE_RETRIES, 0);
  // Back soon after a gap rather than after gRPC's default two minutes.
  args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 500);
  args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 5000);
  // A connection that went silent (a NAT that forgot it, a relay instance
  // gone without a word) is found by a ping within 20 s + 10 s while a call
  // waits on it, and replaced; no pings while nothing is asked, which the
  // platform in front of the relay would count against the connection.
  args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 20000);
  args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 10000);
  args.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 0);
  args.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
  args.SetInt(GRPC_ARG_MAX_RECEIVE_MESSAGE_LENGTH, 64 * 1024 * 1024);
  return args;
}

}  // namespace

std::shared_ptr<grpc::Channel> open_relay_channel(const RelaySettings& settings, const RelayChannelOptions& options) {
  store::route_grpc_logging();
  std::shared_ptr<grpc::ChannelCredentials> credentials;
  if (settings.tls) {
    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = options.tls_root_certs;
    if (tls.pem_root_certs.empty()) tls.pem_root_certs = cloud::trusted_roots().pem;
    credentials = grpc::SslCredentials(tls);
  } else {
    // Plain, to this machine only (relay_settings_of_url allows no other).
    credentials = grpc::InsecureChannelCredentials();
  }
  auto channel = grpc::CreateCustomChannel(settings.target, credentials, channel_arguments());
  if (!channel) throw RelaySettingsError("cannot set up a channel to the relay " + settings.target);
  return channel;
}

void RelayCalls::prepare(grpc::ClientContext& context, std::chrono::milliseconds budget) const {
  context.set_deadline(std::chrono::system_clock::now() + budget);
}

void RelayCalls::log_repetition(const std::string& what, int failures, std::chrono::milliseconds pause,
                                const grpc::Status& status) const {
  LOG_INFO("{}: attempt {} failed, trying again in {} ms: {}", what, failures, pause.count(),
           store::describe_status(status, target_));
}

std::uint64_t RelayCalls::next_seed() {
  static thread_local std::mt19937_64 seeds{std::random_device{}()};
  return seeds();
}

void RelayCalls::reconnect_within(std::chrono::milliseconds pause) const {
  store::pause_before_repetition(*channel_, pause);
}

}  // namespace serindo::relay
