/*
 * Converts bytes to and from base64 text. One encoder and one decoder serve both alphabets, the
 * decoder through a reverse table built at first use. The public decoders check and strip the
 * padding, then hand the bare body to decode, which refuses a leftover '=' like any other stray
 * character.
 */
#include "base/base64.h"

#include <array>

namespace serindo {
namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(const std::uint8_t* data, std::size_t size, const char* alphabet, bool pad) {
  std::string out;
  // Rounds up to whole groups of 3 bytes: 5 bytes give (5 + 2) / 3 * 4 = 8 characters.
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  std::size_t rest = size - i;
  if (rest > 0) {
    // The missing bytes count as zero bits: the single byte 0x4D splits into 010011 and 010000,
    // giving "TQ", or "TQ==" with padding.
    std::uint32_t n = data[i] << 16;
    if (rest == 2) n |= data[i + 1] << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    if (rest == 2) out += alphabet[(n >> 6) & 63];
    if (pad) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

using Table = std::array<int, 256>;

Table make_table(const char* alphabet) {
  Table t;
  t.fill(-1);
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
  return t;
}

// Decodes the unpadded body; rejects stray characters and non-zero trailing bits.
template <typename Out>
bool decode(std::string_view text, const Table& table, Out& out) {
  // A lone last character holds 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return false;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = table[static_cast<unsigned char>(c)];
    if (v < 0) return false;
    // At most 6 unread bits are pending here, so older bits shifted out of the unsigned acc do no
    // harm.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<typename Out::value_type>((acc >> bits) & 0xFF));
    }
  }
  // "TQ" leaves 4 zero bits and passes; "TR" leaves 0001 and is refused, so it cannot stand for
  // the same byte.
  return (acc & ((1u << bits) - 1)) == 0;
}

}  // namespace

std::string base64_encode(const std::uint8_t* data, std::size_t size) { return encode(data, size, kStandard, true); }

std::string base64_encode(std::string_view bytes) {
  return encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), kStandard, true);
}

std::string base64url_encode(std::string_view bytes) {
  return encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), kUrlSafe, false);
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  static const Table table = make_table(kStandard);
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  text.remove_suffix(pad);
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  if (!decode(text, table, out)) return std::nullopt;
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  static const Table table = make_table(kUrlSafe);
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  // Padding may be absent, but when present it must complete a group of 4: "TQ" and "TQ==" pass,
  // "TQ=" does not.
  if (pad > 0 && text.size() % 4 != 0) return std::nullopt;
  text.remove_suffix(pad);
  std::string out;
  out.reserve(text.size() * 3 / 4);
  if (!decode(text, table, out)) return std::nullopt;
  return out;
}

}  // namespace serindo
