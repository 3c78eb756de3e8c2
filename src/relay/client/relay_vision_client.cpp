/*
 * Sends a scan's captures to the relay for text recognition and turns the answer into one text per
 * image, or into a cloud::VisionError that says why there is none. Both detect methods end in
 * recognize, which makes one call for one batch under the guild that set_scan_guild stored. That
 * guild has to be set before the first image is sent. Texts match images by position alone, from
 * the request to the returned vector.
 */
#include "relay/client/relay_vision_client.h"

#include <algorithm>

#include "relay/client/relay_proto.h"
#include "shared/const_data.h"
#include "store/firestore_client.h"

namespace serindo::relay {

struct RelayVisionClient::Stub {
  std::unique_ptr<v1::Relay::Stub> relay;
};

RelayVisionClient::RelayVisionClient(std::shared_ptr<grpc::Channel> channel, std::string target,
                                     std::chrono::milliseconds deadline)
    : stub_(std::make_unique<Stub>()),
      // One attempt: a recognition that fails ends the scan, as a direct
      // request to the service does.
      calls_(channel, std::move(target), RelayCallOptions{.deadline = deadline, .retry = store::RetryPolicy::none()}) {
  // The initializer copies channel into calls_ instead of moving it, because the stub made here
  // needs it too.
  stub_->relay = v1::Relay::NewStub(channel);
}

// Defined here, where Stub is complete: unique_ptr cannot delete a type that is only declared, as
// in the header.
RelayVisionClient::~RelayVisionClient() = default;

void RelayVisionClient::set_scan_guild(const DiscordServerId& server_id, std::string approval_code) {
  std::lock_guard lock(m_mutex);
  m_server_id = server_id.text();
  m_approval_code = std::move(approval_code);
}

std::optional<std::string> RelayVisionClient::detect_text(const std::vector<std::uint8_t>& png) {
  // recognize returns exactly count texts or throws, so front() has an element to give.
  return recognize(&png, 1).front();
}

std::vector<std::optional<std::string>> RelayVisionClient::detect_texts(
    const std::vector<std::vector<std::uint8_t>>& pngs) {
  std::vector<std::optional<std::string>> texts;
  texts.reserve(pngs.size());
  // Batches run one after another: 40 images at 16 a call go as 16, 16 and 8. No images make no
  // call, and a batch that throws loses the texts of those before it.
  for (std::size_t at = 0; at < pngs.size(); at += kMaxImagesPerRecognize) {
    auto part = recognize(pngs.data() + at, std::min(kMaxImagesPerRecognize, pngs.size() - at));
    for (auto& text : part) texts.push_back(std::move(text));
  }
  return texts;
}

namespace {

// The Korean text of a refused check, as the start's box would say it.
std::string refusal_text(const GuildVerdict& verdict) {
  switch (verdict.check) {
    case GuildVerdict::Check::kWrongCode:
      return cMSG_NOT_MATCH_APPROVAL_CODE;
    case GuildVerdict::Check::kNoCode:
      return cMSG_GET_APPROVAL_CODE_IN_DISCORD;
    case GuildVerdict::Check::kUnknownGuild:
      return cMSG_REGISTER_GUILD_IN_DISCORD;
    case GuildVerdict::Check::kThrottled:
      return cMSG_APPROVAL_CODE_THROTTLED;
    case GuildVerdict::Check::kOk:
      break;
  }
  return {};
}

}  // namespace

std::vector<std::optional<std::string>> RelayVisionClient::recognize(const std::vector<std::uint8_t>* pngs,
                                                                     std::size_t count) {
  const std::string where = "text detection through the relay " + calls_.target();
  v1::RecognizeRequest request;
  {
    // The lock covers only the copying, so a slow call holds up neither other recognitions nor
    // set_scan_guild, and the ID and code come from the same scan.
    std::lock_guard lock(m_mutex);
    if (m_server_id.empty()) throw cloud::VisionError(where + " not made: no scan has set its guild");
    request.mutable_guild()->set_server_id(m_server_id);
    request.mutable_guild()->set_approval_code(m_approval_code);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (pngs[i].empty()) throw cloud::VisionError(where + " not made: the image is empty");
    request.add_images(reinterpret_cast<const char*>(pngs[i].data()), pngs[i].size());
  }
  v1::RecognizeReply reply;
  const grpc::Status status = calls_.run("relay Recognize", [&](grpc::ClientContext& context) {
    reply.Clear();
    return stub_->relay->Recognize(&context, request, &reply);
  });
  if (!status.ok()) throw cloud::VisionError(where + " failed: " + store::describe_status(status, calls_.target()));
  // An OK status only means that an answer came. A refusal of the guild travels inside it, so it
  // is read before the texts are counted.
  const std::optional<GuildVerdict> verdict = verdict_of(reply.check(), reply.retry_after_seconds());
  if (!verdict) throw cloud::VisionError(where + " failed: the answer holds no guild check");
  if (!verdict->ok()) throw cloud::VisionError(where + " refused: " + refusal_text(*verdict));
  if (static_cast<std::size_t>(reply.texts_size()) != count)
    throw cloud::VisionError(where + " failed: the answer holds " + std::to_string(reply.texts_size()) + " texts for " +
                             std::to_string(count) + " images");
  std::vector<std::optional<std::string>> texts;
  texts.reserve(count);
  for (const v1::RecognizedText& text : reply.texts()) {
    // An absent text becomes nullopt, which stays distinct from a text that is present but empty.
    if (text.has_text())
      texts.emplace_back(text.text());
    else
      texts.emplace_back(std::nullopt);
  }
  return texts;
}

}  // namespace serindo::relay
