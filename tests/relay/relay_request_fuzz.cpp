// libFuzzer target for what a client sends the relay: the first byte picks
// the request (a delivery, a recognition, a guild check), the rest is its
// bytes as they arrive. Every request is parsed, searched for unknown fields
// and checked as the server checks it (credentials, images, records against a
// catalogue, packing of the images); each is refused with a message or
// passes, and nothing may crash, hang or trip a sanitizer. A refusal of the
// credentials is one of its fixed messages, quoting nothing sent. Run with -max_len=65536.

#include <google/protobuf/stubs/logging.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/image.h"
#include "relay/server/packing.h"
#include "relay/server/relay_messages.h"
#include "relay/server/request_checks.h"

namespace {

using namespace serindo;
using namespace serindo::relay;

const ChapterCatalogue& catalogue() {
  static const ChapterCatalogue c = [] {
    ChapterCatalogue out(2);
    out[0].number = KeptValue("1");
    out[0].name = "미드가르드";
    out[0].alias = KeptValue("\"c0\"");
    out[0].bosses = {{"티르"}, {"보스"}};
    out[1].number = KeptValue("2.5");
    out[1].name = "던전";
    out[1].alias = KeptValue("{\"k\":[1,null]}");
    out[1].bosses = {{"오딘"}};
    return out;
  }();
  return c;
}

void check_guild(const v1::GuildCredentials& guild) {
  auto result = check_credentials(guild);
  if (auto* refusal = std::get_if<std::string>(&result)) {
    // One of the fixed messages, so nothing the client sent is quoted back.
    if (*refusal != cMSG_RELAY_BAD_SERVER_ID && *refusal != cMSG_RELAY_BAD_APPROVAL_CODE) std::abort();
  } else if (std::get<DiscordServerId>(result).document_id() != std::to_string(std::stoull(guild.server_id()))) {
    // The guild document's id is the number's decimal text (leading zeros go), as in the program.
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    google::protobuf::SetLogHandler(nullptr);
    return true;
  }();
  (void)quiet;
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1714564800));
  switch (data[0] % 3) {
    case 0: {
      v1::DeliverRequest request;
      if (!request.ParseFromString(bytes)) return 0;
      (void)unknown_field_path(request);
      check_guild(request.guild());
      auto records = check_records(request.records(), catalogue(), now);
      if (auto* list = std::get_if<std::vector<BotamRecord>>(&records)) {
        if (static_cast<int>(list->size()) != request.records_size()) std::abort();
        for (const BotamRecord& r : *list)
          if (r.fm_datetime_to < r.fm_datetime) std::abort();
      }
      break;
    }
    case 1: {
      v1::RecognizeRequest request;
      if (!request.ParseFromString(bytes)) return 0;
      (void)unknown_field_path(request);
      check_guild(request.guild());
      if (!images_problem(request, 16384)) {
        std::vector<std::vector<std::uint8_t>> pngs;
        for (const auto& image : request.images()) pngs.emplace_back(image.begin(), image.end());
        try {
          const PackedImage packed = pack_images(pngs);
          if (packed.bands.size() != pngs.size()) std::abort();
        } catch (const ImageError&) {
        }
      }
      break;
    }
    default: {
      v1::GuildRequest request;
      if (!request.ParseFromString(bytes)) return 0;
      (void)unknown_field_path(request);
      if (request.registration_only()) {
        auto result = check_registration_question(request.guild());
        if (auto* refusal = std::get_if<std::string>(&result)) {
          if (*refusal != cMSG_RELAY_BAD_SERVER_ID && *refusal != cMSG_RELAY_CODE_NOT_WANTED) std::abort();
        } else if (!request.guild().approval_code().empty()) {
          std::abort();  // a code never passes with the question
        }
      } else {
        check_guild(request.guild());
      }
      break;
    }
  }
  return 0;
}
