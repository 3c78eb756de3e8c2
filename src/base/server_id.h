#pragma once

// The Discord server (guild) ID that ties a scan to a guild's area of the
// store. Valid as text when it has 17 to 19 characters, every one a digit;
// as a number it is an unsigned 64-bit integer (every such text fits); the
// guild document's id is the decimal text of the number.
//
// Threads: any thread; an immutable value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace serindo {

// 17 to 19 characters, every one a digit 0 to 9. Trims nothing: callers trim
// what the user typed first (DiscordServerId::from_text does).
bool is_valid_discord_server_id(std::string_view text);

class DiscordServerId {
 public:
  // The typed text, trimmed (base/text.h) and then tested; absent when not valid.
  static std::optional<DiscordServerId> from_text(std::string_view text);
  // A stored number (the settings file keeps it as one): absent unless its
  // decimal text has 17 to 19 digits (0, the settings' "none saved", is not).
  static std::optional<DiscordServerId> from_number(std::uint64_t number);

  std::uint64_t number() const { return number_; }
  // The trimmed text as it was given (from_number: the decimal text).
  const std::string& text() const { return text_; }
  // The guild document's id: the decimal text of the number, no leading zeros.
  std::string document_id() const { return std::to_string(number_); }

  bool operator==(const DiscordServerId&) const = default;

 private:
  DiscordServerId(std::uint64_t number, std::string text) : number_(number), text_(std::move(text)) {}
  std::uint64_t number_;
  std::string text_;
};

}  // namespace serindo
