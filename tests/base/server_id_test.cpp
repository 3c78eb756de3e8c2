// The Discord server ID: its text test, its number and its document id.
#include "base/server_id.h"

#include <gtest/gtest.h>

#include <string>

using namespace serindo;

namespace {

TEST(ServerIdText, SeventeenToNineteenDigitsAndNothingElse) {
  const std::pair<std::string, bool> cases[] = {
      {"12345678901234567", true},    {"123456789012345678", true},    {"1234567890123456789", true},
      {"1234567890123456", false},    {"12345678901234567890", false}, {"", false},
      {" 123456789012345678", false},  // the test trims nothing
      {"12345678901234567a", false},  {"-12345678901234567", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(is_valid_discord_server_id(text), ok) << text;
}

TEST(ServerId, FromTypedTextIsTrimmedThenTested) {
  auto id = DiscordServerId::from_text(std::string(" \xC2\xA0") + "987654321098765432\n");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->number(), 987654321098765432u);
  EXPECT_EQ(id->text(), "987654321098765432");
  EXPECT_EQ(id->document_id(), "987654321098765432");
  EXPECT_FALSE(DiscordServerId::from_text("98765432109876543x"));
  EXPECT_FALSE(DiscordServerId::from_text("   "));
}

TEST(ServerId, NineteenDigitsKeepEveryDigit) {
  // Beyond 2^63 and far beyond what a double holds exactly.
  auto id = DiscordServerId::from_text("9999999999999999999");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->number(), 9999999999999999999u);
  EXPECT_EQ(id->document_id(), "9999999999999999999");
}

TEST(ServerId, LeadingZerosStayInTheTextButNotInTheDocumentId) {
  auto id = DiscordServerId::from_text("00000000000000042");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->text(), "00000000000000042");
  EXPECT_EQ(id->number(), 42u);
  EXPECT_EQ(id->document_id(), "42");
}

TEST(ServerId, FromAStoredNumber) {
  auto id = DiscordServerId::from_number(123456789012345678u);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->text(), "123456789012345678");
  EXPECT_EQ(*id, *DiscordServerId::from_text("123456789012345678"));
  EXPECT_FALSE(DiscordServerId::from_number(0));  // the settings' "none saved"
  EXPECT_FALSE(DiscordServerId::from_number(1234567890123456u));
  EXPECT_FALSE(DiscordServerId::from_number(18446744073709551615u));  // 20 digits
}

}  // namespace
