/*
 * Carries out the store's operations by asking the relay over gRPC. Each operation builds its
 * request once, lets calls_ run and repeat the call, and then judges the answer in two stages:
 * first the gRPC status, then whether the reply holds what was asked for. A reply that arrives but
 * lacks its content is a failure too. Failures are logged here and handed back as a StoreResult,
 * while a guild check that turns the caller down is a found result holding the verdict. First
 * deliveries and resends share one path and differ only in the scan time sent along.
 */
#include "relay/client/relay_store.h"

#include <google/protobuf/util/time_util.h>

#include "base/logging.h"
#include "relay/client/relay_proto.h"
#include "shared/const_data.h"
#include "shared/const_key.h"
#include "store/chapter_catalogue.h"
#include "store/firestore_client.h"
#include "store/value_codec.h"

namespace serindo::relay {

// The class knows this type by name only, so code that reaches into stub_ has to stand below this
// definition.
struct RelayStoreBackend::Stub {
  std::unique_ptr<v1::Relay::Stub> relay;
};

RelayStoreBackend::RelayStoreBackend(std::shared_ptr<grpc::Channel> channel, std::string target,
                                     RelayCallOptions options)
    : calls_(channel, std::move(target), options), stub_(std::make_unique<Stub>()) {
  // The channel was copied into calls_, not moved, because it is needed again here; both use the
  // same connection.
  stub_->relay = v1::Relay::NewStub(channel);
}

// Defaulted here, where Stub is complete, since deleting the object behind stub_ needs the full
// type.
RelayStoreBackend::~RelayStoreBackend() = default;

namespace {

void set_guild(v1::GuildCredentials& out, const DiscordServerId& server_id, const std::string& approval_code) {
  out.set_server_id(server_id.text());
  out.set_approval_code(approval_code);
}

// These two texts are for calls that succeeded with a reply that cannot be used, where no gRPC
// status describes the problem.
constexpr const char* kNoCheck = "the relay's answer holds no guild check";
constexpr const char* kNoRegistration = "the relay's answer says neither registered nor unknown";
constexpr const char* cLOG_GUILD_REGISTERED_AT_RELAY = "the guild is registered (its fields stay with the relay)";

}  // namespace

StoreResult<GuildInfo> RelayStoreBackend::get_odin_guild_info(const DiscordServerId& server_id) {
  // The relay tells only whether the guild is registered: the document's
  // fields, its code among them, stay with it.
  v1::GuildRequest request;
  // Only the server id is set, not the credentials as set_guild would, because this question is
  // asked without an approval code.
  request.mutable_guild()->set_server_id(server_id.text());
  request.set_registration_only(true);
  v1::GuildReply reply;
  const grpc::Status status = calls_.run("relay CheckGuild", [&](grpc::ClientContext& context) {
    // The lambda runs once per attempt with the same reply object; clearing it keeps anything from
    // a failed attempt out of the next one's answer.
    reply.Clear();
    return stub_->relay->CheckGuild(&context, request, &reply);
  });
  if (!status.ok()) {
    auto failure = failure_of<GuildInfo>(status, calls_.target());
    // The question has no document of its own to miss: UNKNOWN_GUILD says that.
    if (failure.is_missing()) failure = StoreResult<GuildInfo>::failed(store::describe_status(status));
    LOG_ERROR("{}", failure.error());
    return failure;
  }
  // The one way this method reports a missing guild: the relay answered and does not know it. A
  // failed call never reads as an unregistered guild.
  if (reply.check() == v1::GUILD_CHECK_UNKNOWN_GUILD) return StoreResult<GuildInfo>::missing();
  // REGISTERED is the only success here. GUILD_CHECK_OK is refused as well, since it is not the
  // answer to a registration-only request.
  if (reply.check() != v1::GUILD_CHECK_REGISTERED) {
    LOG_ERROR("{}", kNoRegistration);
    return StoreResult<GuildInfo>::failed(kNoRegistration);
  }
  GuildInfo guild;  // no code known here: the scan's start asks the relay to check it
  guild.fields_for_log = cLOG_GUILD_REGISTERED_AT_RELAY;
  return StoreResult<GuildInfo>::found(std::move(guild));
}

StoreResult<AppVersion> RelayStoreBackend::get_control_version() {
  v1::VersionReply reply;
  const grpc::Status status = calls_.run("relay GetVersion", [&](grpc::ClientContext& context) {
    reply.Clear();
    return stub_->relay->GetVersion(&context, v1::VersionRequest(), &reply);
  });
  if (!status.ok()) {
    auto failure = failure_of<AppVersion>(status, calls_.target());
    // Unlike in the guild questions, NOT_FOUND stays missing here. Such a result has no error
    // text, so the log takes a fixed one instead of error().
    LOG_ERROR("{}", failure.is_missing() ? std::string(cLOG_NO_APP_VERSION) : failure.error());
    return failure;
  }
  // Stays empty when the reply has no version or the conversion throws ValueError, so both cases
  // end in the one report below.
  std::optional<AppVersion> version;
  std::string shown;
  if (reply.has_version()) {
    try {
      const Value value = store::from_store_value(reply.version(), "Version");
      version = store::app_version_of(value);
      // Keeps the value as the store holds it for the log line; the caller gets the converted
      // version.
      shown = value.dump();
    } catch (const store::ValueError&) {
    }
  }
  if (!version) {
    const std::string problem =
        std::string(kCOL_ODINVERIONCONTROL) + "/velkaro: the field \"Version\" is missing or not a number";
    LOG_ERROR("{}", problem);
    return StoreResult<AppVersion>::failed(problem);
  }
  LOG_INFO("{}{}", cLOG_VERSION_PREFIX, shown);
  return StoreResult<AppVersion>::found(std::move(*version));
}

StoreResult<ChapterCatalogue> RelayStoreBackend::get_odin_data_chap_boss_list() {
  v1::CatalogueReply reply;
  const grpc::Status status = calls_.run("relay GetCatalogue", [&](grpc::ClientContext& context) {
    reply.Clear();
    return stub_->relay->GetCatalogue(&context, v1::CatalogueRequest(), &reply);
  });
  if (!status.ok()) {
    auto failure = failure_of<ChapterCatalogue>(status, calls_.target());
    // A missing catalogue is returned without a log line, so it is left to the caller to report
    // it.
    if (!failure.is_missing()) LOG_ERROR("{}", failure.error());
    return failure;
  }
  if (!reply.has_chap_boss_list()) {
    const std::string problem = std::string(kCOL_ODINDATA) + "/" + kDOC_ODIN_CHAPTER_BOSS + ": the field \"" +
                                kFLD_CHAP_BOSS_LIST + "\" is missing";
    LOG_ERROR("{}", problem);
    return StoreResult<ChapterCatalogue>::failed(problem);
  }
  // Decoding the store value and parsing the catalogue are guarded together: a fault in either
  // fails the whole catalogue, and the caller never gets a part of it.
  try {
    return StoreResult<ChapterCatalogue>::found(
        store::parse_chapter_catalogue(store::from_store_value(reply.chap_boss_list(), kFLD_CHAP_BOSS_LIST)));
  } catch (const std::exception& e) {
    LOG_ERROR("{}", e.what());
    return StoreResult<ChapterCatalogue>::failed(e.what());
  }
}

// A found result means only that the relay gave a verdict. A wrong code, an unknown guild or
// throttling also comes back as found, so the caller must look at the verdict before going on.
StoreResult<GuildVerdict> RelayStoreBackend::check_guild(const DiscordServerId& server_id,
                                                         const std::string& approval_code) {
  v1::GuildRequest request;
  set_guild(*request.mutable_guild(), server_id, approval_code);
  v1::GuildReply reply;
  const grpc::Status status = calls_.run("relay CheckGuild", [&](grpc::ClientContext& context) {
    reply.Clear();
    return stub_->relay->CheckGuild(&context, request, &reply);
  });
  if (!status.ok()) {
    auto failure = failure_of<GuildVerdict>(status, calls_.target());
    // A guild check has no document of its own to miss.
    if (failure.is_missing()) failure = StoreResult<GuildVerdict>::failed(store::describe_status(status));
    LOG_ERROR("{}", failure.error());
    return failure;
  }
  const std::optional<GuildVerdict> verdict = verdict_of(reply.check(), reply.retry_after_seconds());
  // Empty for an unspecified check, a value this program does not know, or REGISTERED, which does
  // not answer a question about a code.
  if (!verdict) {
    LOG_ERROR("{}", kNoCheck);
    return StoreResult<GuildVerdict>::failed(kNoCheck);
  }
  return StoreResult<GuildVerdict>::found(*verdict);
}

StoreResult<GuardedWrite> RelayStoreBackend::deliver_boss_time(const DiscordServerId& server_id,
                                                               const std::string& approval_code,
                                                               const std::vector<BotamRecord>& records) {
  // Without a scan time, neither the resend flag nor scanned_at is set in the request.
  return deliver(server_id, approval_code, records, std::nullopt);
}

StoreResult<GuardedWrite> RelayStoreBackend::resend_boss_time(const DiscordServerId& server_id,
                                                              const std::string& approval_code,
                                                              const std::vector<BotamRecord>& records,
                                                              std::chrono::system_clock::time_point scanned_at) {
  return deliver(server_id, approval_code, records, scanned_at);
}

// Works in a fixed order: convert every record, send them in one request, read the verdict, and
// only then the counts. An exception from a conversion therefore ends the delivery before the
// relay has heard of it.
StoreResult<GuardedWrite> RelayStoreBackend::deliver(const DiscordServerId& server_id, const std::string& approval_code,
                                                     const std::vector<BotamRecord>& records,
                                                     std::optional<std::chrono::system_clock::time_point> resend_of) {
  v1::DeliverRequest request;
  set_guild(*request.mutable_guild(), server_id, approval_code);
  try {
    // A record the store could not hold fails the whole batch before
    // anything is sent, as the direct batch does.
    for (const BotamRecord& record : records) *request.add_records() = boss_time_message(record);
  } catch (const std::exception& e) {
    LOG_ERROR("{}{}", cLOG_BATCH_UPDATE_FAILED, e.what());
    return StoreResult<GuardedWrite>::failed(e.what());
  }
  if (resend_of) {
    request.set_resend(true);
    // The tick of system_clock differs between platforms, so the time is brought to nanoseconds
    // before it becomes a Timestamp. A scan 1.5 s after the epoch gives 1500000000, sent as 1
    // second and 500000000 nanos.
    const auto since_epoch =
        std::chrono::duration_cast<std::chrono::nanoseconds>(resend_of->time_since_epoch()).count();
    *request.mutable_scanned_at() = google::protobuf::util::TimeUtil::NanosecondsToTimestamp(since_epoch);
  }
  v1::DeliverReply reply;
  // The request is complete before the first attempt and is not changed afterwards, so a
  // repetition sends the same records and the same scan time.
  const grpc::Status status = calls_.run("relay Deliver", [&](grpc::ClientContext& context) {
    reply.Clear();
    return stub_->relay->Deliver(&context, request, &reply);
  });
  if (!status.ok()) {
    auto failure = failure_of<GuardedWrite>(status, calls_.target());
    // A delivery asks for no document, so NOT_FOUND is turned into a failure; this also gives the
    // log line below a text to show.
    if (failure.is_missing()) failure = StoreResult<GuardedWrite>::failed(store::describe_status(status));
    LOG_ERROR("{}{}", cLOG_BATCH_UPDATE_FAILED, failure.error());
    return failure;
  }
  const std::optional<GuildVerdict> verdict = verdict_of(reply.check(), reply.retry_after_seconds());
  if (!verdict) {
    LOG_ERROR("{}{}", cLOG_BATCH_UPDATE_FAILED, kNoCheck);
    return StoreResult<GuardedWrite>::failed(kNoCheck);
  }
  // The relay answered but refused the guild. The outcome stays at its defaults, so its counts
  // mean something only after verdict.ok(), and the success line is not logged.
  if (!verdict->ok()) return StoreResult<GuardedWrite>::found({.verdict = *verdict, .outcome = {}});
  LOG_DEBUG("{}", cLOG_BATCH_UPDATED);
  return StoreResult<GuardedWrite>::found(
      {.verdict = *verdict, .outcome = {.written = reply.written(), .left_newer = reply.left_newer()}});
}

}  // namespace serindo::relay
