#pragma once

// The relay's gRPC service (relay/relay.proto): the five calls a scan needs,
// on the deployment's keys, with every client input checked first.
//
// Threads: gRPC's synchronous server calls the methods on its own threads,
// any number at once. The kept catalogue and version are guarded by
// cache_mutex_; the store pool, the relay store, the gate and the recognizer
// guard themselves.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "recognition/chap_boss.h"
#include "relay/relay.grpc.pb.h"
#include "relay/server/guild_gate.h"
#include "relay/server/recognizer.h"
#include "relay/server/relay_options.h"
#include "relay/server/relay_store.h"
#include "relay/server/store_pool.h"

namespace serindo::relay {

// The client's address: the last hop of X-Forwarded-For when behind_cloud_run
// (Cloud Run appends the address it received the request from), else the
// peer's address without its port.
std::string client_address(const grpc::ServerContext& context, bool behind_cloud_run);
// The same from gRPC's peer text ("ipv4:127.0.0.1:54321", "ipv6:[::1]:54321")
// and the X-Forwarded-For headers' values in order.
std::string client_address(const std::string& peer, const std::vector<std::string>& forwarded_for,
                           bool behind_cloud_run);

class RelayService final : public v1::Relay::Service {
 public:
  RelayService(const RelayOptions& options, StorePool& pool, RelayStore& store, cloud::VisionClient& vision);

  grpc::Status GetCatalogue(grpc::ServerContext* context, const v1::CatalogueRequest* request,
                            v1::CatalogueReply* reply) override;
  grpc::Status GetVersion(grpc::ServerContext* context, const v1::VersionRequest* request,
                          v1::VersionReply* reply) override;
  grpc::Status CheckGuild(grpc::ServerContext* context, const v1::GuildRequest* request,
                          v1::GuildReply* reply) override;
  grpc::Status Recognize(grpc::ServerContext* context, const v1::RecognizeRequest* request,
                         v1::RecognizeReply* reply) override;
  grpc::Status Deliver(grpc::ServerContext* context, const v1::DeliverRequest* request,
                       v1::DeliverReply* reply) override;

  const Recognizer& recognizer() const { return recognizer_; }

 private:
  struct KeptField {
    SystemClock::time_point until;
    RelayStore::Field field;
  };
  struct KeptCatalogue {
    SystemClock::time_point until;
    RelayStore::Field field;
    std::optional<ChapterCatalogue> checked;  // absent when the catalogue is refused
  };

  // The catalogue, kept for the cache's time; throws store::StoreError.
  KeptCatalogue catalogue();
  RelayStore::Field version();
  // The gate's verdict, or the status that refuses the request.
  std::variant<GateVerdict, grpc::Status> check(grpc::ServerContext& context, const v1::GuildCredentials& guild,
                                                const char* call, std::optional<DiscordServerId>& server);

  const RelayOptions options_;
  StorePool& pool_;
  RelayStore& store_;
  GuildGate gate_;
  Recognizer recognizer_;
  std::mutex cache_mutex_;  // guards catalogue_ and version_
  std::optional<KeptCatalogue> catalogue_;
  std::optional<KeptField> version_;
};

}  // namespace serindo::relay
