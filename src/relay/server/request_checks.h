#pragma once

// What the relay checks in a client's request before it does anything with
// it: the guild credentials' form, fields the relay does not know, the images
// of a recognition request, and a delivery's records against the catalogue.
// Each check answers the refusal's message (Korean, never quoting a code) or
// nothing when the request passes. Stateless; any thread.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <google/protobuf/message.h>

#include "base/server_id.h"
#include "recognition/botam.h"
#include "recognition/chap_boss.h"
#include "relay/relay.pb.h"

namespace serindo::relay {

// The path of the first field the message (or one inside it) carries that
// its type does not define ("records[2].<field 9>"), or nothing.
std::optional<std::string> unknown_field_path(const google::protobuf::Message& message);

// The server ID (17 to 19 digits, nothing around them) and the code (six
// digits); the checked server ID, or the refusal's message.
std::variant<DiscordServerId, std::string> check_credentials(const v1::GuildCredentials& guild);
// The same for a question of registration only: the server ID, and no code.
std::variant<DiscordServerId, std::string> check_registration_question(const v1::GuildCredentials& guild);

// Between 1 and kMaxImagesPerRequest images, each a PNG of at most
// max_image_bytes bytes.
std::optional<std::string> images_problem(const v1::RecognizeRequest& request, std::size_t max_image_bytes);

// The most records one delivery may carry.
inline constexpr int kMaxRecordsPerDelivery = 200;

// How far a record's times may lie from the relay's clock: the member's
// computer writes its local time without a zone (any zone, and a scan's
// records are kept for a resend), and a boss appears within days.
inline constexpr std::chrono::hours kRecordPastLimit{24 * 3};
inline constexpr std::chrono::hours kRecordFutureLimit{24 * 40};

// A delivery's records, each as the scan worker makes them: both times in
// "%Y-%m-%d %H:%M:%S" within the limits above; "errorMargin" absent or a
// unit, and "fmDateTimeTo" one such unit after "fmDateTime" (equal when the
// margin is absent); an appearing-now record ("blessed" present) has equal
// times and "second", and "blessed" true only for 티르, 토르 and 오딘; the boss
// is one of the catalogue's, with its chapter entry's "chapNumber",
// "chapName" and "chapAlias" (same kind). The records as the relay writes
// them (chapter values the catalogue's own), or the refusal's message naming
// the record.
std::variant<std::vector<BotamRecord>, std::string> check_records(
    const google::protobuf::RepeatedPtrField<v1::BossTime>& records, const ChapterCatalogue& catalogue,
    std::chrono::system_clock::time_point now);

// Seconds since 1970-01-01 00:00:00 of a "%Y-%m-%d %H:%M:%S" text read as
// that wall-clock time in UTC, or nothing when it is not a valid one.
std::optional<long long> wall_clock_seconds(const std::string& text);

}  // namespace serindo::relay
