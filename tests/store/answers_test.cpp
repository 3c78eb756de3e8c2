// The typed answers made from the stored fields: the guild's approval code in
// its three states, the fields for the log without the code, and the version
// as stored.

#include "store/answers.h"

#include <gtest/gtest.h>

#include <string>

namespace serindo::store {
namespace {

// A missing, null or empty code gives kNone, and a value of another type gives kNotText.
// approval_code is empty in both, so the state is what tells them apart. The log text is compact
// JSON without the code, and a line break in a name stays escaped, which keeps the entry on one
// line.
TEST(GuildInfoOf, TheApprovalCodeInEachStoredStateAndNeverInTheLogText) {
  struct Case {
    const char* fields;
    GuildInfo::Code code;
    std::string approval_code;
    std::string for_log;
  };
  const Case cases[] = {
      {R"({"approvalCode": "123456", "guildName": "길드"})", GuildInfo::Code::kText, "123456",
       R"({"guildName":"길드"})"},
      {R"({"guildName": "길드"})", GuildInfo::Code::kNone, "", R"({"guildName":"길드"})"},
      {R"({"approvalCode": null})", GuildInfo::Code::kNone, "", "{}"},
      {R"({"approvalCode": ""})", GuildInfo::Code::kNone, "", "{}"},
      {R"({"approvalCode": 123456})", GuildInfo::Code::kNotText, "", "{}"},
      {R"({"approvalCode": {"code": "123456"}})", GuildInfo::Code::kNotText, "", "{}"},
      {R"({"serverName": "line\nbreak"})", GuildInfo::Code::kNone, "", R"({"serverName":"line\nbreak"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    const GuildInfo guild = guild_info_of(Value::parse(c.fields));
    EXPECT_EQ(guild.code, c.code);
    EXPECT_EQ(guild.approval_code, c.approval_code);
    EXPECT_EQ(guild.fields_for_log, c.for_log);
  }
}

// The text keeps the stored kind: 2.0 gives "2.0" and the integer 2 gives "2", although both
// numbers compare equal.
TEST(AppVersionOf, NumbersAsStoredAndNothingElse) {
  struct Case {
    Value stored;
    double number;
    const char* text;
  };
  const Case cases[] = {
      {Value(1.95), 1.95, "1.95"}, {Value(2.0), 2.0, "2.0"},    {Value(2), 2, "2"},
      {Value(0), 0, "0"},          {Value(1.94), 1.94, "1.94"}, {Value(-3), -3, "-3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto version = app_version_of(c.stored);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->number, c.number);
    EXPECT_EQ(version->text, c.text);
  }
  // These give no version at all instead of 0, since 0 is itself accepted above. A string is
  // refused even when it reads like a number.
  for (const Value& no_number : {Value("1.94"), Value(), Value(true), Value::object()})
    EXPECT_FALSE(app_version_of(no_number)) << no_number.dump();
}

}  // namespace
}  // namespace serindo::store
