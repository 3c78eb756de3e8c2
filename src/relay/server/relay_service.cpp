/*
 * Answers the relay's gRPC calls by checking the request's form first, then the guild through the
 * gate, and only then spending Vision units or writing to the store. A gate verdict other than OK
 * is a normal reply with status OK, while malformed requests and failing services become error
 * statuses. The catalogue and the version are kept in memory for the cache time and shared by the
 * server's threads under cache_mutex_. Store failures are caught in the calls and pass through
 * store_status, which logs the cause and gives the client a fixed text.
 */
#include "relay/server/relay_service.h"

#include "base/logging.h"
#include "base/scrub.h"
#include "cloud/vision_client.h"
#include "game/image.h"
#include "relay/server/relay_messages.h"
#include "relay/server/request_checks.h"
#include "shared/const_key.h"
#include "store/chapter_catalogue.h"
#include "store/value_codec.h"

namespace serindo::relay {
namespace {

// A scan time a kept record can have: within a year of the relay's clock
// (kept records live only as long as the program runs), so turning it into a
// clock's count can never overflow.
bool sane_scan_time(const google::protobuf::Timestamp& t) {
  constexpr std::int64_t kYear = 366LL * 24 * 3600;
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(SystemClock::now().time_since_epoch()).count();
  // Both year bounds are exclusive, and nanos must be a proper fraction of a second, 0 to
  // 999,999,999. Deliver relies on this when it converts the time.
  return t.nanos() >= 0 && t.nanos() < 1'000'000'000 && t.seconds() > now - kYear && t.seconds() < now + kYear;
}

const char* check_name(v1::GuildCheck check) {
  switch (check) {
    case v1::GUILD_CHECK_OK:
      return "ok";
    case v1::GUILD_CHECK_WRONG_CODE:
      return "wrong code";
    case v1::GUILD_CHECK_NO_CODE:
      return "no code";
    case v1::GUILD_CHECK_UNKNOWN_GUILD:
      return "unknown guild";
    case v1::GUILD_CHECK_THROTTLED:
      return "throttled";
    case v1::GUILD_CHECK_REGISTERED:
      return "registered";
    default:
      return "unspecified";
  }
}

grpc::Status refused(const std::string& message) { return {grpc::StatusCode::INVALID_ARGUMENT, message}; }

// A store failure as the client is told it: unreachable ones as UNAVAILABLE
// (the same request may pass later), others as INTERNAL; the cause scrubbed.
grpc::Status store_status(const std::string& call, const std::string& cause, bool unreachable) {
  // The scrubbed cause goes to the log only; the client is told no more than that the store was
  // unreachable or failed.
  const std::string text = scrub_secrets(cause);
  LOG_ERROR("relay: {}: the store failed: {}", call, text);
  return unreachable ? grpc::Status(grpc::StatusCode::UNAVAILABLE, std::string(cMSG_RELAY_STORE_UNREACHABLE))
                     : grpc::Status(grpc::StatusCode::INTERNAL, std::string(cMSG_RELAY_STORE_FAILED));
}

grpc::Status store_status(const std::string& call, const store::StoreError& e) {
  return store_status(call, e.what(), e.unreachable());
}

// Protobuf parses a message with unknown fields without complaint, so they have to be looked for.
// Nothing returned means the request may go on.
std::optional<grpc::Status> unknown_fields(const google::protobuf::Message& request) {
  if (auto path = unknown_field_path(request)) return refused(cMSG_RELAY_UNKNOWN_FIELD + *path);
  return std::nullopt;
}

}  // namespace

// Picks the address the gate is given for a caller. Behind Cloud Run, a last header of "a, b"
// gives "b"; earlier hops are passed over because the client can write them itself. Without such a
// header the peer text is used.
std::string client_address(const std::string& peer_text, const std::vector<std::string>& forwarded_for,
                           bool behind_cloud_run) {
  if (behind_cloud_run && !forwarded_for.empty()) {
    // The last of the headers and, in it, the last hop: what the platform added.
    std::string last = forwarded_for.back();
    if (const auto comma = last.rfind(','); comma != std::string::npos) last = last.substr(comma + 1);
    const auto first = last.find_first_not_of(" \t");
    // A last hop of nothing but blanks falls through to the peer's address.
    if (first != std::string::npos) return last.substr(first, last.find_last_not_of(" \t") - first + 1);
  }
  // The address without the port.
  std::string peer = peer_text;
  // The first colon ends the scheme: "ipv6:[::1]:54321" becomes "[::1]:54321", from which the
  // brackets give "::1".
  if (const auto colon = peer.find(':'); colon != std::string::npos) peer = peer.substr(colon + 1);
  if (!peer.empty() && peer.front() == '[') {
    if (const auto close = peer.find(']'); close != std::string::npos) return peer.substr(1, close - 1);
  }
  if (const auto colon = peer.rfind(':'); colon != std::string::npos) peer = peer.substr(0, colon);
  return peer;
}

std::string client_address(const grpc::ServerContext& context, bool behind_cloud_run) {
  std::vector<std::string> forwarded_for;
  const auto& metadata = context.client_metadata();
  // Metadata is a multimap with lower-case keys, so a header sent several times yields several
  // values. They are copied by length because gRPC's string_ref need not end in a null.
  for (auto [it, end] = metadata.equal_range("x-forwarded-for"); it != end; ++it)
    forwarded_for.emplace_back(it->second.data(), it->second.size());
  return client_address(context.peer(), forwarded_for, behind_cloud_run);
}

RelayService::RelayService(const RelayOptions& options, StorePool& pool, RelayStore& store, cloud::VisionClient& vision)
    : options_(options),
      pool_(pool),
      store_(store),
      gate_(
          store,
          [this](const DiscordServerId& server) {
            // Each lookup leases its own store client and holds it only until the lambda returns.
            // The lambda captures this, so the gate must not outlive the service; as a member it
            // cannot.
            auto db = pool_.lease();
            return db->get_odin_guild_info(server);
          },
          GateSettings{options.guess_window, options.guess_limit, options.cache}),
      recognizer_(vision, options.packing) {}

// The mutex is held only while the kept copy is read or replaced, not during the store read, so a
// slow store does not block callers on the lock. Several threads may therefore find the copy
// expired and read at once; the last to finish sets what is kept.
RelayService::KeptCatalogue RelayService::catalogue() {
  const auto now = SystemClock::now();
  {
    std::lock_guard lock(cache_mutex_);
    // With a cache time of 0 until equals the moment of the read, so no later call finds it
    // greater than now and each one reads again.
    if (catalogue_ && catalogue_->until > now) return *catalogue_;
  }
  KeptCatalogue kept;
  kept.until = now + options_.cache;
  // A StoreError leaves here before anything is kept, so a failed read is not remembered and the
  // next call tries again.
  kept.field = store_.read_field(std::string(kCOL_ODINDATA) + "/" + kDOC_ODIN_CHAPTER_BOSS, kFLD_CHAP_BOSS_LIST);
  if (kept.field.value) {
    try {
      kept.checked = store::parse_chapter_catalogue(store::from_store_value(*kept.field.value, kFLD_CHAP_BOSS_LIST));
    } catch (const std::exception& e) {
      // Only checked stays empty. The entry is still kept, so a refused catalogue is not read and
      // parsed again until the cache time is over.
      LOG_ERROR("relay: the catalogue is refused: {}", e.what());
    }
  }
  std::lock_guard lock(cache_mutex_);
  catalogue_ = kept;
  return kept;
}

// Works as catalogue() does: look under the lock, read without it, store under it again.
RelayStore::Field RelayService::version() {
  const auto now = SystemClock::now();
  {
    std::lock_guard lock(cache_mutex_);
    if (version_ && version_->until > now) return version_->field;
  }
  // The time runs from before the read, so a slow read shortens how long the value is kept.
  KeptField kept{now + options_.cache, store_.read_field(std::string(kCOL_ODINVERIONCONTROL) + "/velkaro", "Version")};
  std::lock_guard lock(cache_mutex_);
  version_ = kept;
  return kept.field;
}

grpc::Status RelayService::GetCatalogue(grpc::ServerContext*, const v1::CatalogueRequest* request,
                                        v1::CatalogueReply* reply) {
  if (auto bad = unknown_fields(*request)) return *bad;
  try {
    KeptCatalogue kept = catalogue();
    if (kept.field.missing) return {grpc::StatusCode::NOT_FOUND, cMSG_RELAY_DOCUMENT_MISSING};
    // A document that exists but lacks the field gives an OK reply with the field unset; only a
    // missing document is NOT_FOUND. The stored value goes out even when the catalogue check
    // refused it.
    if (kept.field.value) *reply->mutable_chap_boss_list() = *kept.field.value;
    return grpc::Status::OK;
  } catch (const store::StoreError& e) {
    return store_status("GetCatalogue", e);
  }
}

grpc::Status RelayService::GetVersion(grpc::ServerContext*, const v1::VersionRequest* request,
                                      v1::VersionReply* reply) {
  if (auto bad = unknown_fields(*request)) return *bad;
  try {
    RelayStore::Field field = version();
    if (field.missing) return {grpc::StatusCode::NOT_FOUND, cMSG_RELAY_DOCUMENT_MISSING};
    if (field.value) *reply->mutable_version() = *field.value;
    return grpc::Status::OK;
  } catch (const store::StoreError& e) {
    return store_status("GetVersion", e);
  }
}

// Shared by CheckGuild, Recognize and Deliver. A returned status means the gate gave no verdict; a
// verdict may still be negative, and the caller has to look at its check field. server is filled
// once the credentials' form passes, so it is set whenever a verdict comes back.
std::variant<GateVerdict, grpc::Status> RelayService::check(grpc::ServerContext& context,
                                                            const v1::GuildCredentials& guild, const char* call,
                                                            std::optional<DiscordServerId>& server) {
  auto checked = check_credentials(guild);
  if (auto* problem = std::get_if<std::string>(&checked)) return refused(*problem);
  server = std::get<DiscordServerId>(checked);
  const std::string address = client_address(context, options_.behind_cloud_run);
  try {
    GateVerdict verdict = gate_.check(*server, guild.approval_code(), address);
    // The approval code is left out of the log line.
    LOG_INFO("relay: {} {} from {}: {}", call, server->document_id(), address, check_name(verdict.check));
    return verdict;
  } catch (const store::StoreError& e) {
    return store_status(call, e);
  }
}

grpc::Status RelayService::CheckGuild(grpc::ServerContext* context, const v1::GuildRequest* request,
                                      v1::GuildReply* reply) {
  if (auto bad = unknown_fields(*request)) return *bad;
  if (!request->has_guild()) return refused(cMSG_RELAY_NO_GUILD);
  // Handled ahead of check(), which would require well-formed credentials including a code; this
  // question is asked without one.
  if (request->registration_only()) {
    // The save of a server ID: whether the guild is registered, nothing more.
    auto checked = check_registration_question(request->guild());
    if (auto* problem = std::get_if<std::string>(&checked)) return refused(*problem);
    const DiscordServerId& id = std::get<DiscordServerId>(checked);
    try {
      const GateVerdict verdict = gate_.registration(id);
      LOG_INFO("relay: CheckGuild (registration only) {} from {}: {}", id.document_id(),
               client_address(*context, options_.behind_cloud_run), check_name(verdict.check));
      reply->set_check(verdict.check);
      return grpc::Status::OK;
    } catch (const store::StoreError& e) {
      return store_status("CheckGuild", e);
    }
  }
  std::optional<DiscordServerId> server;
  auto verdict = check(*context, request->guild(), "CheckGuild", server);
  if (auto* status = std::get_if<grpc::Status>(&verdict)) return *status;
  reply->set_check(std::get<GateVerdict>(verdict).check);
  reply->set_retry_after_seconds(std::get<GateVerdict>(verdict).retry_after_seconds);
  return grpc::Status::OK;
}

// The steps run from cheap to costly: the form of the request, the gate, the hourly budget, then
// Vision. Changing the order would let a caller with a wrong code use up the guild's budget or
// billed units.
grpc::Status RelayService::Recognize(grpc::ServerContext* context, const v1::RecognizeRequest* request,
                                     v1::RecognizeReply* reply) {
  if (auto bad = unknown_fields(*request)) return *bad;
  if (!request->has_guild()) return refused(cMSG_RELAY_NO_GUILD);
  if (auto problem = images_problem(*request, options_.max_image_bytes)) return refused(*problem);
  std::optional<DiscordServerId> server;
  auto checked = check(*context, request->guild(), "Recognize", server);
  if (auto* status = std::get_if<grpc::Status>(&checked)) return *status;
  const GateVerdict verdict = std::get<GateVerdict>(checked);
  reply->set_check(verdict.check);
  reply->set_retry_after_seconds(verdict.retry_after_seconds);
  // The client learns the reason from the reply's check field and wait time, so the status is OK
  // and no texts are added.
  if (verdict.check != v1::GUILD_CHECK_OK) return grpc::Status::OK;

  try {
    // Booked before Vision is asked, and not given back if recognition then fails. The test is on
    // the returned total: with a limit of 1000, a total of 1000 passes and 1001 is refused.
    const long long used = store_.add_recognition(server->document_id(), request->images_size(), SystemClock::now());
    if (used > options_.recognition_per_hour) {
      LOG_INFO("relay: Recognize {}: over the budget of {} images an hour ({})", server->document_id(),
               options_.recognition_per_hour, used);
      return {grpc::StatusCode::RESOURCE_EXHAUSTED, cMSG_RELAY_RECOGNITION_BUDGET};
    }
  } catch (const store::StoreError& e) {
    return store_status("Recognize", e);
  }

  std::vector<std::vector<std::uint8_t>> pngs;
  pngs.reserve(static_cast<std::size_t>(request->images_size()));
  // The order of the images is kept, because the reply's texts are matched to them by position
  // alone.
  for (const std::string& image : request->images()) pngs.emplace_back(image.begin(), image.end());
  try {
    Recognition result = recognizer_.recognize(pngs);
    for (const auto& text : result.texts) {
      v1::RecognizedText* out = reply->add_texts();
      // has_text keeps an image without text apart from one whose text is empty.
      out->set_has_text(text.has_value());
      if (text) out->set_text(*text);
    }
    LOG_INFO("relay: Recognize {}: {} images, {} units (packing {}); {} units for {} images so far",
             server->document_id(), pngs.size(), result.units, packing_mode_name(options_.packing),
             recognizer_.units_total(), recognizer_.images_total());
    return grpc::Status::OK;
  } catch (const ImageError& e) {
    // Comes from packing an image that cannot be read. In shadow mode the recognizer catches it
    // itself, so there the request does not fail for it.
    LOG_INFO("relay: Recognize {}: an image is refused: {}", server->document_id(), e.what());
    return refused(std::string(cMSG_RELAY_NOT_PNG) + e.what());
  } catch (const cloud::VisionError& e) {
    const std::string cause = scrub_secrets(e.what());
    LOG_ERROR("relay: Recognize {}: {}", server->document_id(), cause);
    // Tells a bad image from a failing service by the wording of the error, so this phrase must
    // stay in step with the Vision client's message. Missing the match would answer UNAVAILABLE,
    // which suggests that sending the same image again may help.
    if (cause.find("could not read the image") != std::string::npos)
      return refused(std::string(cMSG_RELAY_NOT_PNG) + "the service could not read it");
    return {grpc::StatusCode::UNAVAILABLE, cMSG_RELAY_RECOGNITION_FAILED};
  }
}

// Writes a guild's boss times, either as a fresh delivery or as a resend of a table scanned
// earlier. No record is written until the whole list has passed check_records, so one bad record
// refuses the delivery.
grpc::Status RelayService::Deliver(grpc::ServerContext* context, const v1::DeliverRequest* request,
                                   v1::DeliverReply* reply) {
  if (auto bad = unknown_fields(*request)) return *bad;
  if (!request->has_guild()) return refused(cMSG_RELAY_NO_GUILD);
  if (request->records_size() > kMaxRecordsPerDelivery) return refused(cMSG_RELAY_TOO_MANY_RECORDS);
  if (request->resend() && !request->has_scanned_at()) return refused(cMSG_RELAY_NO_SCAN_TIME);
  // Must come before the conversion further down, which could overflow on an arbitrary client
  // timestamp.
  if (request->resend() && !sane_scan_time(request->scanned_at())) return refused(cMSG_RELAY_BAD_SCAN_TIME);
  std::optional<DiscordServerId> server;
  auto checked = check(*context, request->guild(), "Deliver", server);
  if (auto* status = std::get_if<grpc::Status>(&checked)) return *status;
  const GateVerdict verdict = std::get<GateVerdict>(checked);
  reply->set_check(verdict.check);
  reply->set_retry_after_seconds(verdict.retry_after_seconds);
  if (verdict.check != v1::GUILD_CHECK_OK) return grpc::Status::OK;

  KeptCatalogue kept;
  try {
    kept = catalogue();
  } catch (const store::StoreError& e) {
    return store_status("Deliver", e);
  }
  // Records are checked against the catalogue, so without a usable one nothing can be accepted.
  // This also covers a document or field that is not there, since checked is then never set.
  if (!kept.checked) return {grpc::StatusCode::FAILED_PRECONDITION, cMSG_RELAY_CATALOGUE_REFUSED};
  auto records = check_records(request->records(), *kept.checked, SystemClock::now());
  if (auto* problem = std::get_if<std::string>(&records)) {
    LOG_INFO("relay: Deliver {}: refused: {}", server->document_id(), *problem);
    return refused(*problem);
  }
  const auto& list = std::get<std::vector<BotamRecord>>(records);
  // Leased only after the records have passed, so a refused delivery does not occupy a client for
  // writing.
  auto db = pool_.lease();
  if (request->resend()) {
    const auto& t = request->scanned_at();
    // Adds seconds and nanos as one duration, then cuts it to the clock's own tick; 5 s and
    // 500,000,000 ns make 5.5 s.
    const SystemClock::time_point scanned_at{std::chrono::duration_cast<SystemClock::duration>(
        std::chrono::seconds(t.seconds()) + std::chrono::nanoseconds(t.nanos()))};
    StoreResult<ResendOutcome> outcome = db->resend_guild_interval_boss_time(*server, list, scanned_at);
    if (!outcome.ok()) return store_status("Deliver", outcome.error(), outcome.is_unreachable());
    // A resend may write fewer records than were sent; the rest are reported as left because the
    // store held newer ones.
    reply->set_written(outcome->written);
    reply->set_left_newer(outcome->left_newer);
  } else {
    StoreWrite written = db->set_guild_interval_boss_time(*server, list);
    if (!written.ok()) return store_status("Deliver", written.error(), written.is_unreachable());
    // A fresh delivery reports the whole list as written, and left_newer keeps its default of 0.
    reply->set_written(static_cast<int>(list.size()));
  }
  LOG_INFO("relay: Deliver {}: {} records written{}", server->document_id(), reply->written(),
           request->resend() ? " (resend, " + std::to_string(reply->left_newer()) + " left as newer)" : "");
  return grpc::Status::OK;
}

}  // namespace serindo::relay
