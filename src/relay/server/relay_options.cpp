/*
 * Turns the command line and $PORT into a RelayOptions, starting from the struct's defaults and
 * overwriting a setting as its flag is met, so a repeated flag's last value wins. Values pass a
 * range or form check before they are stored, and the first bad one ends the parse with an
 * OptionsError. The listening address is settled after the loop, because it depends on whether
 * --listen was seen at all.
 */
#include "relay/server/relay_options.h"

#include <charconv>
#include <limits>

namespace serindo::relay {
namespace {

// Takes the whole text or nothing: "12x" stops before the end, an empty text or a leading blank or
// plus sign does not parse, and a number too big for long long sets ec. Both bounds are allowed
// values.
long long parse_number(const std::string& flag, const std::string& text, long long low, long long high) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
    throw OptionsError(flag + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                       ", not \"" + text + "\"");
  return value;
}

// host:port with a port of 1 to 65535 (0 lets the system choose); the host
// a name, an IPv4 address or an IPv6 address in brackets.
std::string checked_listen(const std::string& flag, const std::string& text) {
  // The last colon parts host and port, so "[::1]:8080" gives the host "[::1]" and the port
  // "8080".
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) throw OptionsError(flag + " needs HOST:PORT, not \"" + text + "\"");
  const std::string host = text.substr(0, colon);
  // Without brackets "::1:8080" would leave the host "::1", where nobody can tell address from
  // port; a colon in a bare host is therefore refused.
  if (host.front() == '[' ? host.back() != ']' : host.find(':') != std::string::npos)
    throw OptionsError(flag + ": an IPv6 host goes in brackets, as [::1]:8080");
  // Called for its check alone; the number is dropped and the text returned as given.
  parse_number(flag + "'s port", text.substr(colon + 1), 0, 65535);
  return text;
}

}  // namespace

const char* packing_mode_name(PackingMode mode) {
  switch (mode) {
    case PackingMode::off:
      return "off";
    case PackingMode::shadow:
      return "shadow";
    case PackingMode::on:
      return "on";
  }
  return "off";
}

std::optional<RelayOptions> parse_relay_options(const std::vector<std::string>& args,
                                                const std::optional<std::string>& port_variable) {
  RelayOptions options;
  std::optional<std::string> listen;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::optional<std::string> inline_value;
    // Only the first "=" splits, so a value may itself contain one.
    if (const auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      inline_value = flag.substr(eq + 1);
      flag = flag.substr(0, eq);
    }
    // Moves i past the value when it is a separate argument, so a branch must call this once at
    // most, or it would swallow the next flag.
    const auto value = [&]() -> std::string {
      if (inline_value) return *inline_value;
      if (i + 1 >= args.size()) throw OptionsError(flag + " needs a value");
      return args[++i];
    };
    constexpr long long kMaxSeconds = 7LL * 24 * 3600;
    if (flag == "--help" || flag == "-h") {
      return std::nullopt;
    } else if (flag == "--listen") {
      listen = checked_listen(flag, value());
    } else if (flag == "--packing") {
      const std::string mode = value();
      if (mode == "off")
        options.packing = PackingMode::off;
      else if (mode == "shadow")
        options.packing = PackingMode::shadow;
      else if (mode == "on")
        options.packing = PackingMode::on;
      else
        throw OptionsError("--packing is off, shadow or on, not \"" + mode + "\"");
    } else if (flag == "--guess-window-seconds") {
      options.guess_window = std::chrono::seconds(parse_number(flag, value(), 1, kMaxSeconds));
    } else if (flag == "--guess-limit") {
      options.guess_limit = static_cast<int>(parse_number(flag, value(), 1, 100));
    } else if (flag == "--recognition-per-hour") {
      options.recognition_per_hour = static_cast<int>(parse_number(flag, value(), 1, 10'000'000));
    } else if (flag == "--cache-seconds") {
      options.cache = std::chrono::seconds(parse_number(flag, value(), 0, 3600));
    } else if (flag == "--max-image-bytes") {
      options.max_image_bytes = static_cast<std::size_t>(parse_number(flag, value(), 1024, 8 * 1024 * 1024));
    } else if (flag == "--behind-cloud-run") {
      if (inline_value) throw OptionsError("--behind-cloud-run takes no value");
      options.behind_cloud_run = true;
    } else if (flag == "--store-connections") {
      options.store_connections = static_cast<int>(parse_number(flag, value(), 1, 64));
    } else {
      // Names the argument as typed, with any "=value" part; i still points at it because value()
      // was not called.
      throw OptionsError("unknown argument \"" + args[i] + "\" (see --help)");
    }
  }
  // The flag outranks $PORT, which is then not even checked; an empty $PORT counts as unset and
  // leaves the default.
  if (listen) {
    options.listen = *listen;
  } else if (port_variable && !port_variable->empty()) {
    // The lowest port is 1 here, while --listen also takes 0.
    options.listen = "0.0.0.0:" + std::to_string(parse_number("$PORT", *port_variable, 1, 65535));
  }
  return options;
}

std::string usage() {
  return "usage: serindo-relay [--listen HOST:PORT] [--packing off|shadow|on] [--guess-window-seconds N]\n"
         "                     [--guess-limit N] [--recognition-per-hour N] [--cache-seconds N]\n"
         "                     [--max-image-bytes N] [--behind-cloud-run] [--store-connections N]\n"
         "Runs in a folder holding auth/firebase.json and auth/cloudvision.json. Without --listen it\n"
         "listens on 0.0.0.0:$PORT. FIRESTORE_EMULATOR_HOST and VISION_EMULATOR_HOST name local emulators.\n"
         "Once it listens, it prints \"listening on HOST:PORT\" on standard output.\n";
}

}  // namespace serindo::relay
