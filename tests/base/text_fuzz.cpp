// libFuzzer target for the base layer's text helpers: any bytes go through
// base64 (both forms, both ways), the UTF-8 test and prefix, the escaping of
// control characters, trimming, percent-encoding, the server ID and the
// secret scrubber; none may crash or trip a sanitizer, and each must keep its
// promise.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/base64.h"
#include "base/scrub.h"
#include "base/server_id.h"
#include "base/text.h"
#include "support/pem_text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace serindo;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Base64: every byte string survives both forms; a text that decodes is
  // the one canonical encoding of what it decodes to.
  const std::string standard = base64_encode(text), url = base64url_encode(text);
  const auto back = base64_decode(standard);
  check(back && std::string(back->begin(), back->end()) == text);
  check(base64url_decode(url) == std::string(text));
  if (auto decoded = base64_decode(text)) check(base64_encode(decoded->data(), decoded->size()) == text);
  if (auto decoded = base64url_decode(text)) {
    std::string_view unpadded = text;
    while (!unpadded.empty() && unpadded.back() == '=') unpadded.remove_suffix(1);
    check(base64url_encode(*decoded) == unpadded);
  }

  // The scrubber: no private key's first line survives it, its markers grow
  // a text at most threefold, and a text without a secret's first letters
  // comes back as it was.
  const std::string scrubbed = scrub_secrets(text);
  static const std::string key_begin = serindo::testsupport::private_key_begin();
  check(scrubbed.find(key_begin) == std::string::npos);
  check(scrubbed.size() <= 3 * text.size());
  if (text.find_first_of("-bBeyY") == std::string_view::npos) check(scrubbed == text);

  // UTF-8: a prefix of a valid text is valid and a start of it.
  const bool valid = is_valid_utf8(text);
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, size / 2, size > 0 ? size - 1 : 0}) {
    const std::string_view prefix = utf8_prefix(text, n);
    check(prefix.size() <= n && text.substr(0, prefix.size()) == prefix && n - prefix.size() <= 3);
    if (valid) check(is_valid_utf8(prefix));
  }

  // Escaping for a log line: one line of valid UTF-8 without control
  // characters, the text itself when it had none, and never shorter.
  const std::string escaped = escape_control_characters(text);
  check(is_valid_utf8(escaped) && !has_control_character(escaped) && escaped.size() >= text.size());
  if (valid && !has_control_character(text)) check(escaped == text);
  check(utf8_length(text) <= size && (valid || utf8_length(text) > 0));

  // Trimming: a part of the text, and trimming again changes nothing.
  const std::string trimmed = trim(text);
  check(text.find(trimmed) != std::string_view::npos && trim(trimmed) == trimmed);

  // Percent-encoding: only unreserved characters and %XX, and it decodes back.
  const std::string encoded = percent_encode(text, "/");
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%') {
      check(i + 2 < encoded.size());
      const int hi = hex_value(encoded[i + 1]), lo = hex_value(encoded[i + 2]);
      check(hi >= 0 && lo >= 0);
      decoded += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      const char c = encoded[i];
      check((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/');
      decoded += c;
    }
  }
  check(decoded == text);

  // The server ID: 17 to 19 digits after trimming, its number exact.
  if (auto id = DiscordServerId::from_text(text)) {
    check(id->text() == trimmed && is_valid_discord_server_id(id->text()));
    check(std::stoull(id->text()) == id->number());
    check(id->document_id() == std::to_string(id->number()));
    check(DiscordServerId::from_number(id->number()).has_value() == is_valid_discord_server_id(id->document_id()));
  } else {
    check(!is_valid_discord_server_id(trimmed));
  }
  return 0;
}
