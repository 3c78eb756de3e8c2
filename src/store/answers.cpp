/*
 * Turns stored JSON fields into typed answers and judges an entered approval code. guild_info_of
 * sorts the stored code into a kind, and judge_approval_code relies on that, comparing only when
 * the kind is kText.
 */
#include "store/answers.h"

#include <openssl/crypto.h>

#include <cstdint>

#include "shared/const_key.h"

namespace serindo::store {

// Sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both buffers.
GuildVerdict::Check judge_approval_code(const GuildInfo& guild, std::string_view approval_code) {
  switch (guild.code) {
    case GuildInfo::Code::kNone:
      return GuildVerdict::Check::kNoCode;
    case GuildInfo::Code::kNotText:
      return GuildVerdict::Check::kWrongCode;  // a stored code that is no text never equals
    case GuildInfo::Code::kText:
      break;
  }
  // Compared in constant time: how long the answer takes tells nothing of the code.
  const bool same = guild.approval_code.size() == approval_code.size() &&
                    CRYPTO_memcmp(guild.approval_code.data(), approval_code.data(), approval_code.size()) == 0;
  return same ? GuildVerdict::Check::kOk : GuildVerdict::Check::kWrongCode;
}

GuildInfo guild_info_of(const Value& fields) {
  GuildInfo guild;
  Value shown = fields;
  if (shown.is_object()) {
    const auto it = shown.find(kFLD_APPROVAL_CODE);
    if (it != shown.end()) {
      // An empty text or a null matches neither branch, so the code stays kNone.
      if (it->is_string() && !it->get<std::string>().empty()) {
        guild.code = GuildInfo::Code::kText;
        guild.approval_code = it->get<std::string>();
      } else if (!it->is_null() && !it->is_string()) {
        guild.code = GuildInfo::Code::kNotText;
      }
      // Erased whatever its kind, so a numeric code stays out of fields_for_log too.
      shown.erase(it);
    }
  }
  // With replace, invalid UTF-8 becomes U+FFFD; the default handler would throw.
  guild.fields_for_log = shown.dump(-1, ' ', false, Value::error_handler_t::replace);
  return guild;
}

std::optional<AppVersion> app_version_of(const Value& version) {
  if (!version.is_number()) return std::nullopt;
  AppVersion out;
  out.number = version.get<double>();
  // Tested first because is_number_integer is also true for unsigned values, and one above
  // INT64_MAX would not fit std::int64_t.
  if (version.is_number_unsigned())
    out.text = std::to_string(version.get<std::uint64_t>());
  else if (version.is_number_integer())
    out.text = std::to_string(version.get<std::int64_t>());
  else
    out.text = version.dump();  // shortest round-trip form; "2.0" for a whole double
  return out;
}

}  // namespace serindo::store
