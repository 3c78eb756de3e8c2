#include "base/scrub.h"

#include <algorithm>

namespace serindo {
namespace {

// ASCII only, whatever the locale.
bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool is_token_char(char c) {
  return is_alnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '+' || c == '/' || c == '=';
}

bool is_base64url_char(char c) { return is_alnum(c) || c == '-' || c == '_'; }

bool starts_with_ignoring_case(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if ((text[at + i] | 0x20) != (prefix[i] | 0x20)) return false;
  return true;
}

// The end of a run of base64url characters from `at`.
std::size_t base64url_run(std::string_view text, std::size_t at) {
  while (at < text.size() && is_base64url_char(text[at])) ++at;
  return at;
}

// The end of the JWT-shaped string at `at` ("eyJ..." "." "..." "." "..."),
// or 0 when there is none.
std::size_t jwt_end(std::string_view text, std::size_t at) {
  if (!text.substr(at).starts_with("eyJ")) return 0;
  std::size_t end = base64url_run(text, at);
  for (int part = 0; part < 2; ++part) {
    if (end >= text.size() || text[end] != '.') return 0;
    end = base64url_run(text, end + 1);
  }
  return end;
}

constexpr std::string_view kKeyBegin = "-----BEGIN ";
constexpr std::string_view kKeyLabel = "PRIVATE KEY-----";
constexpr std::string_view kKeyEnd = "-----END ";

// The end of the private key's PEM text at `at` (its END line included), the
// text's end when the END line is missing, or 0 when no private key starts
// here. The label may carry a kind ("RSA PRIVATE KEY", "ENCRYPTED PRIVATE KEY").
std::size_t private_key_end(std::string_view text, std::size_t at) {
  if (!text.substr(at).starts_with(kKeyBegin)) return 0;
  const std::size_t label = at + kKeyBegin.size();
  // The label is short: look no further than a line's worth for its end.
  const std::size_t window = std::min(text.size(), label + 40);
  const std::size_t found = text.substr(0, window).find(kKeyLabel, label);
  if (found == std::string_view::npos) return 0;
  for (std::size_t c = label; c < found; ++c)
    if (!(text[c] >= 'A' && text[c] <= 'Z') && text[c] != ' ') return 0;
  const std::size_t end = text.find(kKeyEnd, found + kKeyLabel.size());
  if (end == std::string_view::npos) return text.size();
  const std::size_t close = text.find(kKeyLabel, end + kKeyEnd.size());
  if (close == std::string_view::npos) return text.size();
  return close + kKeyLabel.size();
}

// After a field's name: the blanks, an optional closing quote, "=" or ":",
// blanks and an optional opening quote that lead to its value ("access_token=",
// "\"access_token\": \"", "Authorization: "). The value's start, or 0 when
// no value follows.
std::size_t value_start(std::string_view text, std::size_t at) {
  auto skip_blanks = [&] {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  };
  if (at < text.size() && text[at] == '"') ++at;
  skip_blanks();
  if (at >= text.size() || (text[at] != '=' && text[at] != ':')) return 0;
  ++at;
  skip_blanks();
  if (at < text.size() && text[at] == '"') ++at;
  return at;
}

// The end of a run of token characters from `at`.
std::size_t token_run(std::string_view text, std::size_t at) {
  while (at < text.size() && is_token_char(text[at])) ++at;
  return at;
}

// OAuth's secrets by the name of the field that holds them, as a form or a
// query ("access_token=...") or JSON ("\"access_token\": \"...\"") holds them.
constexpr std::string_view kTokenFields[] = {"access_token", "refresh_token", "id_token"};

}  // namespace

namespace {

// Private keys first, so that a token's run of characters cannot swallow a
// key's first line and leave its body behind.
std::string without_private_keys(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '-')
      if (std::size_t end = private_key_end(text, i)) {
        out += "[private key removed]";
        i = end;
        continue;
      }
    out += text[i++];
  }
  return out;
}

}  // namespace

std::string scrub_secrets(std::string_view original) {
  const std::string keyless = without_private_keys(original);
  const std::string_view text = keyless;
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // A secret starts where a word does: not inside a longer run of letters,
    // digits, '-' and '_'.
    const bool word_start = i == 0 || !is_base64url_char(text[i - 1]);
    if (word_start && starts_with_ignoring_case(text, i, "bearer")) {
      std::size_t token = i + 6;
      while (token < text.size() && (text[token] == ' ' || text[token] == '\t')) ++token;
      std::size_t end = token;
      while (end < text.size() && is_token_char(text[end])) ++end;
      if (token > i + 6 && end > token) {
        out.append(text.substr(i, 6));
        out += " [token removed]";
        i = end;
        continue;
      }
    }
    if (word_start && (text[i] | 0x20) >= 'a' && (text[i] | 0x20) <= 'z') {
      bool replaced = false;
      for (std::string_view field : kTokenFields) {
        if (!starts_with_ignoring_case(text, i, field)) continue;
        const std::size_t value = value_start(text, i + field.size());
        const std::size_t end = value ? token_run(text, value) : 0;
        if (end > value) {
          out.append(text.substr(i, value - i));
          out += "[token removed]";
          i = end;
          replaced = true;
        }
        break;
      }
      if (replaced) continue;
    }
    // "Authorization: Basic <credentials>" and the other schemes but Bearer
    // (the rule above): the scheme stays, the credentials go. "Proxy-" before
    // it counts as a word's start too.
    if ((word_start || text[i - 1] == '-') && starts_with_ignoring_case(text, i, "authorization")) {
      const std::size_t scheme = value_start(text, i + 13);
      std::size_t scheme_end = scheme;
      while (scheme && scheme_end < text.size() && is_alnum(text[scheme_end])) ++scheme_end;
      std::size_t credentials = scheme_end;
      while (credentials < text.size() && (text[credentials] == ' ' || text[credentials] == '\t')) ++credentials;
      const std::size_t end = token_run(text, credentials);
      const bool bearer = scheme_end - scheme == 6 && starts_with_ignoring_case(text, scheme, "bearer");
      if (scheme && scheme_end > scheme && credentials > scheme_end && end > credentials && !bearer) {
        out.append(text.substr(i, scheme_end - i));
        out += " [credentials removed]";
        i = end;
        continue;
      }
    }
    if (word_start && text.substr(i).starts_with("ya29.")) {
      std::size_t end = i + 5;
      while (end < text.size() && is_token_char(text[end])) ++end;
      out += "[token removed]";
      i = end;
      continue;
    }
    if (word_start && text[i] == 'e') {
      if (std::size_t end = jwt_end(text, i)) {
        out += "[JWT removed]";
        i = end;
        continue;
      }
    }
    out += text[i];
    ++i;
  }
  return out;
}

}  // namespace serindo
