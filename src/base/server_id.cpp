/*
 * Builds a DiscordServerId from text or from a number, with the same digit-and-length test
 * guarding both factories before the private constructor is reached.
 */
#include "base/server_id.h"

#include <charconv>

#include "base/text.h"

namespace serindo {

bool is_valid_discord_server_id(std::string_view text) {
  return is_digits(text) && text.size() >= 17 && text.size() <= 19;
}

std::optional<DiscordServerId> DiscordServerId::from_text(std::string_view text) {
  std::string trimmed = trim(text);
  if (!is_valid_discord_server_id(trimmed)) return std::nullopt;
  std::uint64_t number = 0;
  // 19 digits at most: always below 2^64, so the conversion cannot overflow.
  std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), number);
  return DiscordServerId(number, std::move(trimmed));
}

// Accepts 10^16 to 10^19 - 1: a smaller number prints fewer than 17 digits, and the largest 64-bit
// values print 20.
std::optional<DiscordServerId> DiscordServerId::from_number(std::uint64_t number) {
  std::string text = std::to_string(number);
  if (!is_valid_discord_server_id(text)) return std::nullopt;
  return DiscordServerId(number, std::move(text));
}

}  // namespace serindo
