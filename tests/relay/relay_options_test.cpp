// serindo-relay's flags: what a deployment and the tests set.

#include "relay/server/relay_options.h"

#include <gtest/gtest.h>

namespace serindo::relay {
namespace {

using namespace std::chrono_literals;

// Feeds argument lists and an optional port text to parse_relay_options, then compares the parsed
// fields, the empty result for help or the OptionsError thrown. The port text supplies the listen
// address's port when no flag sets that address. Each call stands alone, so the tests share no
// state and can run in any order.
TEST(RelayOptions, DefaultsListenOnCloudRunsPort) {
  auto options = parse_relay_options({}, std::string("9090"));
  ASSERT_TRUE(options);
  EXPECT_EQ(options->listen, "0.0.0.0:9090");
  EXPECT_EQ(options->packing, PackingMode::off);
  EXPECT_EQ(options->guess_window, 600s);
  EXPECT_EQ(options->guess_limit, 5);
  EXPECT_FALSE(options->behind_cloud_run);
  EXPECT_EQ(parse_relay_options({}, std::nullopt)->listen, "0.0.0.0:8080");
  // An explicit --listen wins: 9090 is ignored here, and port 0 is accepted.
  EXPECT_EQ(parse_relay_options({"--listen", "127.0.0.1:0"}, std::string("9090"))->listen, "127.0.0.1:0");
  // Help gives an empty optional, not an error, so a caller must test the result before
  // dereferencing it.
  EXPECT_EQ(parse_relay_options({"--help"}, std::nullopt), std::nullopt);
}

TEST(RelayOptions, EveryFlagInBothForms) {
  auto options = parse_relay_options({"--listen=[::1]:7000", "--packing", "shadow", "--guess-window-seconds=5",
                                      "--guess-limit", "3", "--recognition-per-hour=40", "--cache-seconds", "0",
                                      "--max-image-bytes=2048", "--behind-cloud-run", "--store-connections=2"},
                                     std::nullopt);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->listen, "[::1]:7000");
  EXPECT_EQ(options->packing, PackingMode::shadow);
  EXPECT_EQ(options->guess_window, 5s);
  EXPECT_EQ(options->guess_limit, 3);
  EXPECT_EQ(options->recognition_per_hour, 40);
  // Zero is valid for the cache, while the guess window refuses it below.
  EXPECT_EQ(options->cache, 0s);
  EXPECT_EQ(options->max_image_bytes, 2048u);
  EXPECT_TRUE(options->behind_cloud_run);
  EXPECT_EQ(options->store_connections, 2);
  EXPECT_EQ(parse_relay_options({"--packing=on"}, std::nullopt)->packing, PackingMode::on);
}

TEST(RelayOptions, BadFlagsAreRefusedNamingTheFlag) {
  // Among these are a missing value, trailing characters, a port above 65535 and an IPv6 host
  // without its brackets.
  const std::vector<std::vector<std::string>> bad = {
      {"--packing", "maybe"},
      {"--packing"},
      {"--guess-window-seconds=0"},
      {"--guess-window-seconds=1x"},
      {"--guess-window-seconds=-5"},
      {"--cache-seconds=99999"},
      {"--listen", "8080"},
      {"--listen", "::1:8080"},
      {"--listen", "host:70000"},
      {"--behind-cloud-run=yes"},
      {"--bogus"},
      {"listen"},
      {"--max-image-bytes=10"},
  };
  for (const auto& args : bad) {
    try {
      parse_relay_options(args, std::nullopt);
      ADD_FAILURE() << args[0] << " passed";
    } catch (const OptionsError& e) {
      // Cuts --guess-window-seconds=0 at the '='; without one, find gives npos and substr keeps
      // the whole argument.
      const std::string flag = args[0].substr(0, args[0].find('='));
      EXPECT_NE(std::string(e.what()).find(flag), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(parse_relay_options({}, std::string("http")), OptionsError);
}

}  // namespace
}  // namespace serindo::relay
