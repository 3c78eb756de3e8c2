#include "relay/client/relay_mode.h"

#include "base/logging.h"
#include "base/resource.h"
#include "cloud/endpoint.h"
#include "relay/client/relay_store.h"
#include "relay/client/relay_vision_client.h"
#include "store/ve_db.h"

namespace serindo::relay {
namespace {

// Set once by start_relay_mode before other threads exist; read-only
// afterwards. Never destroyed: the channel lives as long as the process, so
// nothing of gRPC is torn down while the toolkit or a worker still ends.
struct Mode {
  RelaySettings settings;
  std::shared_ptr<grpc::Channel> channel;
  RelayVisionClient* vision = nullptr;  // owned by cloud::client()
};
Mode* g_mode = nullptr;

}  // namespace

std::optional<RelaySettings> read_program_relay_settings() {
  return read_relay_settings(resource_path(kRelaySettingsFile));
}

void start_relay_mode(const RelaySettings& settings, const RelayChannelOptions& options) {
  auto mode = std::make_unique<Mode>();
  mode->settings = settings;
  mode->channel = open_relay_channel(settings, options);
  auto vision = std::make_unique<RelayVisionClient>(mode->channel, settings.target);
  mode->vision = vision.get();
  cloud::install_client(std::move(vision));
  g_mode = mode.release();
  LOG_INFO("relay mode: every store and recognition request goes through {}",
           cloud::address_for_messages(settings.url));
}

bool in_relay_mode() { return g_mode != nullptr; }

std::unique_ptr<VeDB> open_ve_db() {
  if (!g_mode) return std::make_unique<VeDB>();
  return std::make_unique<VeDB>(std::make_unique<RelayStoreBackend>(g_mode->channel, g_mode->settings.target));
}

void set_scan_guild(const DiscordServerId& server_id, const std::string& approval_code) {
  if (g_mode) g_mode->vision->set_scan_guild(server_id, approval_code);
}

}  // namespace serindo::relay
