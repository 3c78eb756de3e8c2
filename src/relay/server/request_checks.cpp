/*
 * Turns parts of a client's request into checked values or a refusal text. Each check stops at the
 * first problem, so a request with several reports just one. check_credentials and
 * check_registration_question share the server ID test and differ over the code. check_records
 * takes the times through wall_clock_seconds and unit_seconds, then looks up boss and chapter in
 * the catalogue. No state is kept between calls, and the current time is passed in.
 */
#include "relay/server/request_checks.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>
#include <google/protobuf/unknown_field_set.h>

#include <map>

#include "relay/server/relay_messages.h"
#include "relay/server/relay_options.h"
#include "shared/value.h"
#include "store/value_codec.h"

namespace serindo::relay {
namespace {

namespace pb = google::protobuf;

// Depth first: a message's own unknown fields are reported before those of the messages inside it.
// `where` is the path so far and empty at the top, so field 9 in the third record comes out as
// "records[2].<9>".
std::optional<std::string> unknown_in(const pb::Message& message, const std::string& where) {
  const pb::Reflection* reflection = message.GetReflection();
  const pb::UnknownFieldSet& unknown = reflection->GetUnknownFields(message);
  if (!unknown.empty())
    return (where.empty() ? std::string() : where + ".") + "<" + std::to_string(unknown.field(0).number()) + ">";
  std::vector<const pb::FieldDescriptor*> fields;
  // Lists only fields that are set, so absent submessages are not entered.
  reflection->ListFields(message, &fields);
  for (const pb::FieldDescriptor* field : fields) {
    if (field->cpp_type() != pb::FieldDescriptor::CPPTYPE_MESSAGE) continue;
    const std::string name = (where.empty() ? std::string() : where + ".") + field->name();
    if (field->is_repeated()) {
      const int count = reflection->FieldSize(message, field);
      for (int i = 0; i < count; ++i)
        if (auto found =
                unknown_in(reflection->GetRepeatedMessage(message, field, i), name + "[" + std::to_string(i) + "]"))
          return found;
    } else if (auto found = unknown_in(reflection->GetMessage(message, field), name)) {
      return found;
    }
  }
  return std::nullopt;
}

// True for an empty text too, so the caller has to check the length. Only ASCII digits pass,
// whatever the locale.
bool all_digits(const std::string& text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
long long days_from_civil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at a year's end; January and February
  // belong to the year before.
  y -= m <= 2;
  // Rounds down for negative years as well, where plain division would round towards zero: January
  // of year 0 has y = -1 and gives era -1.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March. The months from March on repeat in groups of five with 153 days, which the
  // formula spreads out: 1 April gives (153 * 1 + 2) / 5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the days in 400 years, 719468 those from 0000-03-01 to 1970-01-01. For 2000-03-01,
  // era 5 and doe 0 give 730485 - 719468 = 11017.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// An absent margin is 0 seconds, which makes check_records demand equal times; nothing is returned
// for an unknown word.
std::optional<long long> unit_seconds(const std::optional<std::string>& margin) {
  if (!margin) return 0;
  if (*margin == "day") return 86400;
  if (*margin == "hour") return 3600;
  if (*margin == "minute") return 60;
  if (*margin == "second") return 1;
  return std::nullopt;
}

struct CatalogueBossPlace {
  const ChapterEntry* entry;
};

}  // namespace

std::optional<std::string> unknown_field_path(const google::protobuf::Message& message) {
  return unknown_in(message, "");
}

namespace {

std::optional<DiscordServerId> server_id_of(const v1::GuildCredentials& guild) {
  const std::string& id = guild.server_id();
  if (!is_valid_discord_server_id(id)) return std::nullopt;
  return DiscordServerId::from_text(id);
}

}  // namespace

// The server ID is judged before the code, so a request with both wrong hears about the ID.
std::variant<DiscordServerId, std::string> check_credentials(const v1::GuildCredentials& guild) {
  const std::optional<DiscordServerId> server = server_id_of(guild);
  if (!server) return std::string(cMSG_RELAY_BAD_SERVER_ID);
  const std::string& code = guild.approval_code();
  if (code.size() != 6 || !all_digits(code)) return std::string(cMSG_RELAY_BAD_APPROVAL_CODE);
  return *server;
}

// A code sent along is refused rather than ignored.
std::variant<DiscordServerId, std::string> check_registration_question(const v1::GuildCredentials& guild) {
  const std::optional<DiscordServerId> server = server_id_of(guild);
  if (!server) return std::string(cMSG_RELAY_BAD_SERVER_ID);
  if (!guild.approval_code().empty()) return std::string(cMSG_RELAY_CODE_NOT_WANTED);
  return *server;
}

// The count is checked before any image is looked at, and each image's size before its content.
// Only the signature is compared; the picture is not decoded here.
std::optional<std::string> images_problem(const v1::RecognizeRequest& request, std::size_t max_image_bytes) {
  if (request.images_size() == 0) return std::string(cMSG_RELAY_NO_IMAGES);
  if (request.images_size() > kMaxImagesPerRequest) return std::string(cMSG_RELAY_TOO_MANY_IMAGES);
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (int i = 0; i < request.images_size(); ++i) {
    const std::string& image = request.images(i);
    const std::string which = "images[" + std::to_string(i) + "]";
    if (image.size() > max_image_bytes)
      return cMSG_RELAY_IMAGE_TOO_LARGE + which + " (" + std::to_string(image.size()) + " > " +
             std::to_string(max_image_bytes) + " bytes)";
    // The length test comes first, so an empty or very short image is refused as no PNG.
    if (image.size() < sizeof kSignature ||
        image.compare(0, sizeof kSignature, reinterpret_cast<const char*>(kSignature), sizeof kSignature) != 0)
      return cMSG_RELAY_NOT_PNG + which;
  }
  return std::nullopt;
}

// A text of the right shape can still name no real time, so month, day and clock ranges are
// checked too. "1970-01-02 00:00:01" gives 86401.
std::optional<long long> wall_clock_seconds(const std::string& text) {
  // YYYY-MM-DD HH:MM:SS, every field zero-padded.
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  // Takes digits only, so a sign or a space inside a field is refused. At most four digits are
  // read, which an int holds.
  const auto number = [&](std::size_t at, std::size_t length) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const auto year = number(0, 4), month = number(5, 2), day = number(8, 2), hour = number(11, 2),
             minute = number(14, 2), second = number(17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 and 2024 are leap years, 1900 is not.
  const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
  if (*day > kDays[*month - 1] + (*month == 2 && leap ? 1 : 0)) return std::nullopt;
  return days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)) * 86400 + *hour * 3600LL +
         *minute * 60LL + *second;
}

// One bad record refuses the whole delivery. The order inside the loop matters: times and margin
// are settled first, then the boss is found, and its entry is what the chapter values are compared
// with.
std::variant<std::vector<BotamRecord>, std::string> check_records(
    const google::protobuf::RepeatedPtrField<v1::BossTime>& records, const ChapterCatalogue& catalogue,
    std::chrono::system_clock::time_point now) {
  if (records.size() > kMaxRecordsPerDelivery) return std::string(cMSG_RELAY_TOO_MANY_RECORDS);
  // The pointers lead into `catalogue`, which has to stay unchanged during the call. If a boss
  // name occurs twice, emplace keeps the first entry.
  std::map<std::string, const ChapterEntry*> chapter_of;
  for (const ChapterEntry& entry : catalogue)
    for (const CatalogueBoss& boss : entry.bosses) chapter_of.emplace(boss.name, &entry);

  const long long now_seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // The member's zone is unknown: a wall-clock time may lie up to 14 hours
  // either side of UTC.
  constexpr long long kZoneSlack = 14 * 3600;
  // With the slack the window reaches from 86 hours before now (72 + 14) to 974 hours after it
  // (960 + 14).
  const long long earliest =
      now_seconds - std::chrono::duration_cast<std::chrono::seconds>(kRecordPastLimit).count() - kZoneSlack;
  const long long latest =
      now_seconds + std::chrono::duration_cast<std::chrono::seconds>(kRecordFutureLimit).count() + kZoneSlack;

  std::vector<BotamRecord> out;
  out.reserve(static_cast<std::size_t>(records.size()));
  for (int i = 0; i < records.size(); ++i) {
    const v1::BossTime& r = records.Get(i);
    // The index counts from 0, so "records[2]" is the third record.
    const auto refuse = [&](const std::string& what) {
      return std::string(cMSG_RELAY_BAD_RECORD) + "records[" + std::to_string(i) + "]: " + what;
    };
    const auto from = wall_clock_seconds(r.fm_date_time());
    const auto to = wall_clock_seconds(r.fm_date_time_to());
    if (!from) return refuse("fmDateTime는 \"YYYY-MM-DD HH:MM:SS\" 형식이어야 합니다");
    if (!to) return refuse("fmDateTimeTo는 \"YYYY-MM-DD HH:MM:SS\" 형식이어야 합니다");
    // *to needs no lower bound of its own: the rules below make it equal to *from or one unit
    // later.
    if (*from < earliest || *from > latest || *to > latest) return refuse("시각이 지금과 너무 멉니다");
    std::optional<std::string> margin;
    if (r.has_error_margin()) margin = r.error_margin();
    const auto unit = unit_seconds(margin);
    if (!unit) return refuse("errorMargin은 day, hour, minute, second 중 하나여야 합니다");
    // Presence decides here, not the value: a record with `blessed` false must also have equal
    // times and the margin "second", though its boss may be any in the catalogue.
    if (r.has_blessed()) {
      if (*to != *from || margin != std::optional<std::string>("second"))
        return refuse("출현중 기록은 두 시각이 같고 errorMargin이 second여야 합니다");
      if (r.blessed() && r.boss_name() != "티르" && r.boss_name() != "토르" && r.boss_name() != "오딘")
        return refuse("축복 여부는 티르, 토르, 오딘에만 있습니다");
    } else if (*to - *from != *unit) {
      // With "hour", 10:00:00 must be followed by 11:00:00, a difference of 3600.
      return refuse("fmDateTimeTo가 fmDateTime보다 errorMargin 한 단위 뒤여야 합니다");
    }
    const auto place = chapter_of.find(r.boss_name());
    if (place == chapter_of.end()) return refuse("보스 정보에 없는 보스입니다");
    const ChapterEntry& entry = *place->second;
    // Compares JSON texts, so the kind counts as well: the string "3" does not match the number 3.
    // The compact dump has to keep the form of KeptValue's json(). The replace handler keeps
    // invalid UTF-8 from throwing, and a value that cannot be converted is a mismatch.
    const auto same = [&](const google::firestore::v1::Value& sent, const KeptValue& kept) {
      try {
        return store::from_store_value(sent).dump(-1, ' ', false, Value::error_handler_t::replace) == kept.json();
      } catch (const store::ValueError&) {
        return false;
      }
    };
    if (r.chap_name() != entry.name || !same(r.chap_number(), entry.number) || !same(r.chap_alias(), entry.alias))
      return refuse("챕터 값이 보스 정보와 다릅니다");

    BotamRecord record;
    record.fm_datetime = r.fm_date_time();
    record.fm_datetime_to = r.fm_date_time_to();
    record.error_margin = margin;
    record.boss_name = r.boss_name();
    // Chapter values are copied from the catalogue's entry, not from what the client sent.
    record.chap_number = entry.number;
    record.chap_name = entry.name;
    record.chap_alias = entry.alias;
    if (r.has_blessed()) record.blessed = r.blessed();
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace serindo::relay
