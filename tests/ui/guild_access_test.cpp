// The guild access rules as plain functions: the entered code's form, then
// what the guild's document says, and what the user is told for each refusal.
#include "ui/guild_access.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/const_data.h"

namespace serindo {
namespace {

// Checks the guild access rules as pure functions, so no server is asked: the form of the entered
// code, the verdict on a looked-up guild, and the message for that verdict. found() builds the
// lookup of a guild that exists with the given kind of stored code; the rows where no guild came
// back spell their lookup out. Most checks run over tables, and each row's name or text is printed
// on failure to point at the broken case.
GuildLookup found(GuildInfo::Code code, std::string approval_code = "") {
  GuildInfo guild;
  guild.code = code;
  guild.approval_code = std::move(approval_code);
  return {GuildLookup::Status::kFound, guild, ""};
}

TEST(GuildAccess, TheCodeMustBeSixDigits) {
  for (const char* good : {"123456", "000000"}) EXPECT_TRUE(is_approval_code_form(good)) << good;
  // " 12345" and "12 456" are six characters long, so they fail for the space and not for the
  // length: nothing is trimmed first. The full-width digits show that only ASCII digits count.
  for (const char* bad : {"", "12345", "1234567", "12345a", " 12345", "１２３４５６", "12 456"})
    EXPECT_FALSE(is_approval_code_form(bad)) << bad;
}

TEST(GuildAccess, WhatTheGuildDocumentDecides) {
  struct Case {
    const char* name;
    GuildLookup guild;
    GuildAccess expected;
  };
  // The entered code is "123456" throughout, so only the stored side varies. A stored code that is
  // no text counts as a mismatch and not as absent, which leads to a different message.
  const Case cases[] = {
      {"the stored code", found(GuildInfo::Code::kText, "123456"), GuildAccess::kGranted},
      {"another code", found(GuildInfo::Code::kText, "654321"), GuildAccess::kCodeMismatch},
      {"a stored code that is no text", found(GuildInfo::Code::kNotText), GuildAccess::kCodeMismatch},
      {"no code yet", found(GuildInfo::Code::kNone), GuildAccess::kNoApprovalCode},
      {"no such guild", {GuildLookup::Status::kMissing, {}, ""}, GuildAccess::kNotRegistered},
      {"the store unreachable", {GuildLookup::Status::kUnreachable, {}, "UNAVAILABLE"}, GuildAccess::kStoreUnreachable},
  };
  for (const auto& c : cases) EXPECT_EQ(judge_guild_access(c.guild, "123456"), c.expected) << c.name;
}

TEST(GuildAccess, EachRefusalHasItsMessageAndAGrantNone) {
  EXPECT_FALSE(guild_access_refusal({GuildAccess::kGranted, ""}));
  struct Case {
    GuildAccess access;
    const char* text;
    Message::Kind kind;
  };
  const Case cases[] = {
      {GuildAccess::kInvalidCode, cMSG_INVALID_APPROVAL_CODE, Message::Kind::kNotice},
      {GuildAccess::kNotRegistered, cMSG_REGISTER_GUILD_IN_DISCORD, Message::Kind::kNotice},
      {GuildAccess::kNoApprovalCode, cMSG_GET_APPROVAL_CODE_IN_DISCORD, Message::Kind::kNotice},
      {GuildAccess::kCodeMismatch, cMSG_NOT_MATCH_APPROVAL_CODE, Message::Kind::kNotice},
      {GuildAccess::kStoreUnreachable, cMSG_GUILD_SERVER_UNREACHABLE, Message::Kind::kError},
  };
  for (const auto& c : cases) {
    const auto message = guild_access_refusal({c.access, ""});
    // ASSERT and not EXPECT, because the next lines dereference the message and must not run on an
    // empty one.
    ASSERT_TRUE(message) << c.text;
    EXPECT_EQ(message->text, c.text);
    EXPECT_EQ(message->kind, c.kind) << c.text;
  }
  // The relay's bound on guessing says when to try again, in whole minutes
  // rounded up, or in seconds under a minute.
  struct Throttled {
    int seconds;
    std::string text;
  };
  // 540 seconds are exactly 9 minutes and stay 9; 61 are just past one minute and become 2; 30 are
  // told in seconds; 0 adds no second line.
  const Throttled throttled[] = {
      {540, std::string(cMSG_APPROVAL_CODE_THROTTLED) + "\n9" + cMSG_RETRY_AFTER_MINUTES},
      {61, std::string(cMSG_APPROVAL_CODE_THROTTLED) + "\n2" + cMSG_RETRY_AFTER_MINUTES},
      {30, std::string(cMSG_APPROVAL_CODE_THROTTLED) + "\n30" + cMSG_RETRY_AFTER_SECONDS},
      {0, cMSG_APPROVAL_CODE_THROTTLED},
  };
  for (const auto& t : throttled) {
    const auto message = guild_access_refusal(guild_check_of({GuildVerdict::Check::kThrottled, t.seconds}));
    ASSERT_TRUE(message) << t.seconds;
    EXPECT_EQ(message->text, t.text);
    EXPECT_EQ(message->kind, Message::Kind::kNotice);
  }
  // A store that could not be asked says why on a second line.
  const auto unreachable = guild_access_refusal({GuildAccess::kStoreUnreachable, "UNAVAILABLE: refused"});
  ASSERT_TRUE(unreachable);
  // rfind with position 0 can match only at the start, so this means "begins with".
  EXPECT_EQ(unreachable->text.rfind(cMSG_GUILD_SERVER_UNREACHABLE, 0), 0u) << unreachable->text;
  EXPECT_NE(unreachable->text.find("\nUNAVAILABLE: refused"), std::string::npos) << unreachable->text;
}

}  // namespace
}  // namespace serindo
