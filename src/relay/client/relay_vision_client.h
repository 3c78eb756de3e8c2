#pragma once

// Text recognition in relay mode: the scan's captures go to the relay's
// Recognize, up to 16 a call, with the guild ID and approval code that the
// scan's start checked; the relay asks the recognition service with the key
// it holds and bounds what a guild may ask for.
//
// Threads: detect_text and detect_texts run on the scan's recognition
// threads, several at once (the stub and the channel are thread-safe);
// set_scan_guild on the GUI thread when a scan starts. m_mutex guards the
// guild.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/server_id.h"
#include "cloud/vision_client.h"
#include "relay/client/relay_channel.h"

namespace serindo::relay {

// The most images one Recognize takes (the relay refuses more).
inline constexpr std::size_t kMaxImagesPerRecognize = cloud::VisionClient::kMaxImagesPerRequest;
// One Recognize waits this long at most, as one request to the service does
// (cloud::HttpLimits::total).
inline constexpr std::chrono::milliseconds kRecognizeDeadline{30000};

class RelayVisionClient final : public cloud::VisionClient {
 public:
  RelayVisionClient(std::shared_ptr<grpc::Channel> channel, std::string target,
                    std::chrono::milliseconds deadline = kRecognizeDeadline);
  ~RelayVisionClient() override;

  // The guild that the next recognitions are for: set when a scan starts,
  // after its guild check passed. Kept in memory only, until the next scan.
  void set_scan_guild(const DiscordServerId& server_id, std::string approval_code);

  // Throw cloud::VisionError for a call that failed (its status's
  // description), for a guild check the relay refused (the refusal's Korean
  // text), for an answer that does not hold one text per image, and when no
  // scan has set its guild.
  std::optional<std::string> detect_text(const std::vector<std::uint8_t>& png) override;
  std::vector<std::optional<std::string>> detect_texts(const std::vector<std::vector<std::uint8_t>>& pngs) override;

 private:
  std::vector<std::optional<std::string>> recognize(const std::vector<std::uint8_t>* pngs, std::size_t count);

  struct Stub;
  std::unique_ptr<Stub> stub_;
  RelayCalls calls_;
  std::mutex m_mutex;
  std::string m_server_id;      // m_mutex; empty until a scan sets it
  std::string m_approval_code;  // m_mutex
};

}  // namespace serindo::relay
