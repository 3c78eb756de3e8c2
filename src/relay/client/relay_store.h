#pragma once

// VeDB's backend in relay mode: every store request as a call of the relay
// (relay/relay.proto), which holds the store's key and checks the approval
// code itself. Answers, logs and outcomes as VeDB's direct operations give
// them, so the window shows the same boxes either way.
//
// Threads: used as its VeDB is, by one thread at a time (the window's store
// thread); the channel is gRPC's and thread-safe.

#include <memory>
#include <string>

#include "relay/client/relay_channel.h"
#include "store/store_backend.h"

namespace serindo::relay {

class RelayStoreBackend final : public store::StoreBackend {
 public:
  RelayStoreBackend(std::shared_ptr<grpc::Channel> channel, std::string target, RelayCallOptions options = {});
  ~RelayStoreBackend() override;

  // CheckGuild with registration_only: ok with a guild of no fields when the
  // relay knows it (the start's check asks about the code), missing when not.
  StoreResult<GuildInfo> get_odin_guild_info(const DiscordServerId& server_id) override;
  StoreResult<AppVersion> get_control_version() override;
  StoreResult<ChapterCatalogue> get_odin_data_chap_boss_list() override;
  StoreResult<GuildVerdict> check_guild(const DiscordServerId& server_id, const std::string& approval_code) override;
  StoreResult<GuardedWrite> deliver_boss_time(const DiscordServerId& server_id, const std::string& approval_code,
                                              const std::vector<BotamRecord>& records) override;
  StoreResult<GuardedWrite> resend_boss_time(const DiscordServerId& server_id, const std::string& approval_code,
                                             const std::vector<BotamRecord>& records,
                                             std::chrono::system_clock::time_point scanned_at) override;

 private:
  StoreResult<GuardedWrite> deliver(const DiscordServerId& server_id, const std::string& approval_code,
                                    const std::vector<BotamRecord>& records,
                                    std::optional<std::chrono::system_clock::time_point> resend_of);

  RelayCalls calls_;
  struct Stub;
  std::unique_ptr<Stub> stub_;
};

}  // namespace serindo::relay
