// VeDB against a private Firestore emulator: documents are seeded and read
// back with the admin client, as the guild's bot sees them.

#include "store/ve_db.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <grpcpp/grpcpp.h>

#include <atomic>

#include "../support/loopback.h"
#include "base/logging.h"
#include "cloud/service_account.h"
#include "firestore_emulator.h"
#include "google/firestore/v1/firestore.grpc.pb.h"
#include "same_kind.h"
#include "shared/const_data.h"
#include "store/boss_time_batch.h"
#include "store/firestore_client.h"
#include "store/value_codec.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace serindo {
namespace {

using testsupport::FirestoreEmulator;

using testsupport::LogCapture;

using testsupport::same;

// Eighteen digits, kept as text because it is spliced into document paths. Tests that call
// id(123456789012345678ULL) address the same guild, so the two spellings have to change together.
constexpr const char* kGuild = "123456789012345678";

// Unwraps the result without a check, so it is meant for numbers that are well-formed server IDs.
// The suffix ULL at the callers matters for 9999999999999999999, which is above the signed 64-bit
// maximum.
DiscordServerId id(std::uint64_t number) { return DiscordServerId::from_number(number).value(); }
DiscordServerId guild_id() { return DiscordServerId::from_text(kGuild).value(); }

// The chapter number and alias are given as JSON texts: "3" is the integer 3, while the alias
// carries its own quotes and so is a string. The last member, blessed, stays unset, which makes
// the record write no such field at all.
BotamRecord counting_down(const std::string& boss, const std::string& from, const std::string& to,
                          std::optional<std::string> margin) {
  return {from, to, std::move(margin), boss, KeptValue("3"), "요툰하임", KeptValue("\"요툰\""), std::nullopt};
}

// The two times are equal and the margin is "second". Blessed is set even when it is false, so the
// field is written either way, unlike in a record from counting_down.
BotamRecord appearing_now(const std::string& boss, const std::string& at, bool blessed) {
  BotamRecord r = counting_down(boss, at, at, "second");
  r.blessed = blessed;
  return r;
}

// A record's fields as the bot reads them.
Value fields_of(const BotamRecord& record) {
  // Built by hand instead of through store::boss_time_fields, so that comparing it with the stored
  // document does not check the conversion against itself. The keys must stay spelled as the
  // tests' literal documents spell them.
  Value fields = Value::object();
  fields["fmDateTime"] = record.fm_datetime;
  fields["fmDateTimeTo"] = record.fm_datetime_to;
  // A missing margin is still written, as null. A missing blessed is left out below, because a
  // merge would otherwise overwrite the value already stored.
  fields["errorMargin"] = record.error_margin ? Value(*record.error_margin) : Value();
  fields["bossName"] = record.boss_name;
  // The kept value is JSON text; parsing it restores its kind, so "3" is compared as an integer
  // and not as a string.
  fields["chapNumber"] = Value::parse(record.chap_number.json());
  fields["chapName"] = record.chap_name;
  fields["chapAlias"] = Value::parse(record.chap_alias.json());
  if (record.blessed) fields["blessed"] = *record.blessed;
  return fields;
}

// Gives each test its own emulator, key file and log capture, so stored documents and log lines
// never carry over. Tests write through a VeDB from open() and look at the result through emu_,
// which goes around the code under test.
class VeDBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = testsupport::make_service_account(dir_);
    log_ = std::make_unique<LogCapture>();
    emu_ = std::make_unique<FirestoreEmulator>();
  }
  void TearDown() override {
    // The clients are locals of the test bodies and are already destroyed here, so no VeDB
    // outlives the emulator it was connected to.
    log_.reset();
    emu_.reset();
  }

  // The defaults are the program's own deadline and retry policy against this fixture's emulator.
  // A test passes host to put something else in between, such as a StoreRelay or a server of its
  // own; seeding and dumping still go straight to the emulator.
  std::unique_ptr<VeDB> open(std::chrono::milliseconds deadline = store::kRequestDeadline,
                             const store::RetryPolicy& retry = {}, std::optional<std::string> host = std::nullopt) {
    store::StoreOptions options;
    options.deadline = deadline;
    options.retry = retry;
    options.emulator_host = host ? *host : emu_->host();
    return std::make_unique<VeDB>(key_, options);
  }

  // The guild's whole subcollection as an object from boss name to fields. With nothing written it
  // is an empty object, which the tests use to show that a refused batch left no document behind.
  Value boss_times() const { return emu_->dump(std::string("OdinGuild2/") + kGuild + "/BossTime"); }

  // Must stay declared before dir_, which is initialised from it. Members are destroyed in reverse
  // order, so the directory also outlasts the emulator and the capture.
  testsupport::TempDir tmp_{"serindo-store"};
  const std::string dir_ = tmp_.path().string();
  std::string key_;
  std::unique_ptr<LogCapture> log_;
  std::unique_ptr<FirestoreEmulator> emu_;
};

TEST_F(VeDBTest, ConstructionLogsInitCompleteAndRefusesAMissingKeyFile) {
  auto db = open();
  auto records = log_->root_records();
  // Only the last line is checked, so construction may log other lines before it. The check for an
  // empty list has to stop the test, since back() on an empty vector is undefined.
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().level, spdlog::level::info);
  EXPECT_EQ(records.back().message, cLOG_FIRESTORE_INIT_COMPLETE);
  // No emulator is named here: the key file is refused before a store is needed.
  EXPECT_THROW(VeDB(dir_ + "/missing.json"), cloud::CredentialsError);

  // A key without the project it belongs to cannot name any document.
  Value key = Value::parse(std::ifstream(key_));
  key.erase("project_id");
  const std::string no_project = dir_ + "/no-project.json";
  // The stream is a temporary, closed at the end of this statement, so the file is complete when
  // the VeDB below reads it.
  std::ofstream(no_project) << key.dump();
  store::StoreOptions options;
  options.emulator_host = emu_->host();
  try {
    VeDB db(no_project, options);
    ADD_FAILURE() << "accepted";
  } catch (const store::StoreError& e) {
    // The error has to name the missing field, not merely report a bad key, so whoever reads it
    // knows what the file lacks.
    EXPECT_NE(std::string(e.what()).find("project_id"), std::string::npos) << e.what();
  }
}

TEST_F(VeDBTest, TheEmulatorIsTakenFromTheEnvironmentLikeGooglesClients) {
  emu_->seed(Value::parse(R"({"OdinVersionControl/velkaro": {"Version": 1.94}})"));
  setenv("FIRESTORE_EMULATOR_HOST", emu_->host().c_str(), 1);
  VeDB db(key_);
  // Removed before the first read, which shows that the address is taken at construction and not
  // at each request. It also keeps the variable from reaching the tests that run later in the same
  // process.
  unsetenv("FIRESTORE_EMULATOR_HOST");
  auto version = db.get_control_version();
  ASSERT_TRUE(version.ok());
  EXPECT_EQ(version->number, 1.94);
}

TEST_F(VeDBTest, GuildDocumentsAreFoundByTheirExactIdAndAMissingOneIsNotLogged) {
  // IDs of 17, 18 and 19 digits side by side. The 17-digit 12345678901234567 is a prefix of the
  // 18-digit one and holds a different code, so a match on part of the ID would return 999999.
  emu_->seed(Value::parse(R"({
    "OdinGuild2/123456789012345678": {"approvalCode": "123456", "guildName": "세린도길드", "alarmOnOff": true},
    "OdinGuild2/12345678901234567": {"approvalCode": "999999"},
    "OdinGuild2/9999999999999999999": {"serverName": "nineteen"},
    "OdinGuild2/10000000000000000": {"channelId": "1"}
  })"));
  auto db = open();
  log_->clear();

  auto guild = db->get_odin_guild_info(id(123456789012345678ULL));
  ASSERT_TRUE(guild.ok());
  EXPECT_EQ(guild->code, GuildInfo::Code::kText);
  EXPECT_EQ(guild->approval_code, "123456");
  // The fields for the log, without the code.
  EXPECT_EQ(guild->fields_for_log, R"({"alarmOnOff":true,"guildName":"세린도길드"})");

  // 9999999999999999999 does not fit a signed 64-bit integer, whose maximum is
  // 9223372036854775807. It is found only if the ID stays unsigned, or text, all the way to the
  // document path.
  auto guild19 = db->get_odin_guild_info(id(9999999999999999999ULL));
  ASSERT_TRUE(guild19.ok());
  EXPECT_EQ(guild19->fields_for_log, R"({"serverName":"nineteen"})");

  // A guild without an approval code is still returned.
  auto guild17 = db->get_odin_guild_info(id(10000000000000000ULL));
  ASSERT_TRUE(guild17.ok());
  EXPECT_EQ(guild17->code, GuildInfo::Code::kNone);

  // One more than the seeded ID. As doubles both numbers round to 123456789012345680, so an ID
  // that passed through a floating-point value would find the seeded guild here instead of
  // nothing.
  auto missing = db->get_odin_guild_info(id(123456789012345679ULL));
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.outcome(), StoreOutcome::missing);
  EXPECT_FALSE(missing.value().has_value());
  EXPECT_TRUE(log_->root_records().empty());
}

TEST_F(VeDBTest, TheBatchGoesToTheGuildDocumentThatWasRead) {
  // A typed ID with a leading zero names the guild of its number, for the
  // read and the write alike.
  emu_->seed(Value::parse(R"({"OdinGuild2/12345678901234567": {"approvalCode": "123456"}})"));
  auto db = open();
  const DiscordServerId typed = DiscordServerId::from_text("012345678901234567").value();
  ASSERT_TRUE(db->get_odin_guild_info(typed).ok());
  ASSERT_TRUE(db->set_guild_interval_boss_time(
                    typed, {counting_down("바이킹", "2024-05-01 14:25:09", "2024-05-01 14:26:09", "minute")})
                  .ok());
  // Read back under the number without its zero. The check after it looks under the typed
  // spelling, where a write built from the raw text would have landed.
  EXPECT_TRUE(emu_->dump("OdinGuild2/12345678901234567/BossTime").contains("바이킹"));
  EXPECT_EQ(emu_->dump("OdinGuild2/012345678901234567/BossTime"), Value::object());
}

// The version comes back twice, as a number to compare and as a text that keeps the stored kind:
// the integer 2 reads "2", where the double 2.0 of the next test reads "2.0". The log line uses
// the text.
TEST_F(VeDBTest, TheVersionKeepsItsStoredKindAndIsLogged) {
  auto db = open();
  struct Case {
    const char* seeded;
    double number;
    const char* text;
    const char* log;
  };
  const Case cases[] = {
      {R"({"Version": 1.95})", 1.95, "1.95", "Version : 1.95"},
      {R"({"Version": 2})", 2, "2", "Version : 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seeded);
    // Each pass replaces the same document and clears the log, so the single expected line belongs
    // to this case alone.
    emu_->seed(Value::object({{"OdinVersionControl/velkaro", Value::parse(c.seeded)}}));
    log_->clear();
    auto version = db->get_control_version();
    ASSERT_TRUE(version.ok());
    EXPECT_EQ(version->number, c.number);
    EXPECT_EQ(version->text, c.text);
    auto records = log_->root_records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, spdlog::level::info);
    EXPECT_EQ(records[0].message, c.log);
  }
}

TEST_F(VeDBTest, AWholeDoubleVersionStaysADouble) {
  // The admin client writes every whole number as an integer, so this one
  // goes in through the store's own Commit.
  auto key = cloud::load_service_account_key(key_);
  store::StoreOptions options;
  options.emulator_host = emu_->host();
  // The client is built on *app, so app is declared first and is destroyed after it.
  auto app = store::FirestoreApp::initialize(key, options);
  store::FirestoreClient client(*app);
  google::firestore::v1::Write write;
  write.mutable_update()->set_name(client.document_name("OdinVersionControl/velkaro"));
  (*write.mutable_update()->mutable_fields())["Version"].set_double_value(2.0);
  client.commit({write});
  // Proves the setup before the real check: were the version stored as an integer, the rest of the
  // test would say nothing about doubles. The key doubleValue carries the kind, since JSON
  // equality here treats 2 and 2.0 as the same.
  ASSERT_EQ(emu_->dump("OdinVersionControl/velkaro", true), Value::parse(R"({"Version": {"doubleValue": 2}})"));

  auto db = open();
  log_->clear();
  auto version = db->get_control_version();
  ASSERT_TRUE(version.ok());
  EXPECT_EQ(version->text, "2.0");
  EXPECT_EQ(version->number, 2.0);
  ASSERT_EQ(log_->root_records().size(), 1u);
  EXPECT_EQ(log_->root_records()[0].message, "Version : 2.0");
}

// Unlike a missing guild or a missing catalogue, which leave the log empty, a missing version
// document is logged as an error. The outcome is still missing, not failed, so a caller can tell
// it from a document that cannot be used.
TEST_F(VeDBTest, AMissingVersionDocumentIsAnErrorWithItsLine) {
  auto db = open();
  log_->clear();
  auto version = db->get_control_version();
  EXPECT_EQ(version.outcome(), StoreOutcome::missing);
  EXPECT_FALSE(version.value().has_value());
  auto records = log_->root_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, spdlog::level::err);
  EXPECT_EQ(records[0].message, cLOG_NO_APP_VERSION);
}

TEST_F(VeDBTest, ADocumentWithoutItsFieldIsAFailureNotAMissingDocument) {
  // Both documents exist but do not serve: the version is a string instead of a number, and the
  // catalogue's field is chapBossLists where chapBossList is read. Each must fail with the name of
  // the expected field in its error.
  emu_->seed(Value::parse(R"({"OdinVersionControl/velkaro": {"Version": "1.94"},
                              "OdinData/OdinChapterBoss": {"chapBossLists": []}})"));
  auto db = open();
  log_->clear();
  const auto version = db->get_control_version();
  EXPECT_EQ(version.outcome(), StoreOutcome::failed);
  EXPECT_NE(version.error().find("Version"), std::string::npos) << version.error();
  const auto list = db->get_odin_data_chap_boss_list();
  EXPECT_EQ(list.outcome(), StoreOutcome::failed);
  EXPECT_NE(list.error().find("chapBossList"), std::string::npos) << list.error();
  auto logs = log_->root_records();
  // One line for each failed read. The count is asserted so that a failure reported twice, or not
  // at all, is noticed as well.
  ASSERT_EQ(logs.size(), 2u);
  for (const auto& r : logs) EXPECT_EQ(r.level, spdlog::level::err) << r.message;
}

TEST_F(VeDBTest, TheCatalogueIsCheckedAndKeepsItsChapterValuesKinds) {
  // The first chapter has plain values. The second has a string as its number, a mapping as its
  // alias and no bosses, so the check must accept kinds that the program only passes on.
  Value list = Value::parse(R"([
    {"chapNumber": 1, "chapName": "미드가르드", "chapAlias": "미드",
     "clickPos": {"x": 120, "y": 340}, "clickPosSmall": {"x": 90, "y": 255},
     "bossList": [{"bossName": "오딘", "bossLevel": 60, "interval": 2.5, "briefingBoss": true}]},
    {"chapNumber": "던전", "chapName": "던전", "chapAlias": {"ko": "던", "n": [1, 2.5]},
     "clickPos": {"x": 1.0, "y": 2}, "clickPosSmall": {"x": 3, "y": 4}, "bossList": []}
  ])");
  emu_->seed(Value::object({{"OdinData/OdinChapterBoss", Value::object({{"chapBossList", list}})}}));
  auto db = open();
  log_->clear();
  auto got = db->get_odin_data_chap_boss_list();
  ASSERT_TRUE(got.ok());
  ASSERT_EQ(got->size(), 2u);
  const ChapterEntry& chapter = (*got)[0];
  EXPECT_EQ(chapter.name, "미드가르드");
  EXPECT_EQ(chapter.click_pos, (platform::Point{120, 340}));
  EXPECT_EQ(chapter.click_pos_small, (platform::Point{90, 255}));
  // Equal to an entry made from the name alone, although the seeded boss also has a level, an
  // interval and a briefing flag.
  EXPECT_EQ(chapter.bosses, (std::vector<CatalogueBoss>{{"오딘"}}));
  // The chapter values as stored: the admin client stored 1.0 as 1; a
  // mapping comes back ordered by key.
  EXPECT_EQ(chapter.number.json(), "1");
  EXPECT_EQ(chapter.alias.json(), "\"미드\"");
  EXPECT_EQ((*got)[1].number.json(), "\"던전\"");
  EXPECT_EQ((*got)[1].alias.json(), R"({"ko":"던","n":[1,2.5]})");
  EXPECT_EQ((*got)[1].click_pos, (platform::Point{1, 2}));
  EXPECT_TRUE(log_->root_records().empty());

  // A catalogue the check refuses is a failure, logged with the entry.
  list[1]["bossList"] = Value::array({{{"bossName", 7}}});
  emu_->seed(Value::object({{"OdinData/OdinChapterBoss", Value::object({{"chapBossList", list}})}}));
  auto refused = db->get_odin_data_chap_boss_list();
  EXPECT_EQ(refused.outcome(), StoreOutcome::failed);
  // The message gives zero-based positions: entry 1, with its chapter number, and boss 0 within
  // it, which is where the name was just replaced by the number 7.
  EXPECT_NE(refused.error().find("1번 항목(\"던전\"), 보스 0번"), std::string::npos) << refused.error();
  // The log was last cleared before the first read and was found empty after it, so this one line
  // comes from the refusal.
  ASSERT_EQ(log_->root_records().size(), 1u);
  EXPECT_EQ(log_->root_records()[0].level, spdlog::level::err);
  log_->clear();

  // Null deletes the document. The read then reports it as missing and logs nothing, in contrast
  // to the refused catalogue above.
  emu_->seed(Value::parse(R"({"OdinData/OdinChapterBoss": null})"));
  auto missing = db->get_odin_data_chap_boss_list();
  EXPECT_EQ(missing.outcome(), StoreOutcome::missing);
  EXPECT_FALSE(missing.value().has_value());
  EXPECT_TRUE(log_->root_records().empty());
}

TEST_F(VeDBTest, TheBatchWritesExactlyTheKindsTheBotReads) {
  auto db = open();
  // Three shapes in one batch: a margin, no margin, and a blessed boss. Together they cover a
  // field written as a string, one written as null and one written only when set.
  const std::vector<BotamRecord> records = {
      counting_down("바이킹", "2024-05-01 14:25:09", "2024-05-01 14:26:09", "minute"),
      counting_down("스크리미르", "2024-05-01 13:05:09", "2024-05-01 13:05:09", std::nullopt),
      appearing_now("오딘", "2024-05-01 13:05:09", true)};
  // Cleared after open(), because construction logs a line of its own that would spoil the count
  // below.
  log_->clear();
  ASSERT_TRUE(db->set_guild_interval_boss_time(guild_id(), records).ok());
  auto logs = log_->root_records();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].level, spdlog::level::debug);
  EXPECT_EQ(logs[0].message, cLOG_BATCH_UPDATED);

  // The bot's view.
  Value stored = boss_times();
  // Compared with same() and not ==, which would accept 3.0 for the integer 3. The comparison also
  // covers absence: only the third document may have a blessed field, and the second must have
  // errorMargin present as null.
  EXPECT_TRUE(same(stored, Value::parse(R"({
    "바이킹": {"bossName": "바이킹", "chapAlias": "요툰", "chapName": "요툰하임", "chapNumber": 3,
               "errorMargin": "minute", "fmDateTime": "2024-05-01 14:25:09", "fmDateTimeTo": "2024-05-01 14:26:09"},
    "스크리미르": {"bossName": "스크리미르", "chapAlias": "요툰", "chapName": "요툰하임", "chapNumber": 3,
               "errorMargin": null, "fmDateTime": "2024-05-01 13:05:09", "fmDateTimeTo": "2024-05-01 13:05:09"},
    "오딘": {"blessed": true, "bossName": "오딘", "chapAlias": "요툰", "chapName": "요툰하임", "chapNumber": 3,
               "errorMargin": "second", "fmDateTime": "2024-05-01 13:05:09", "fmDateTimeTo": "2024-05-01 13:05:09"}
  })")))
      << stored.dump();
  // And the store's own kinds.
  Value kinds = emu_->dump(std::string("OdinGuild2/") + kGuild + "/BossTime/오딘", true);
  EXPECT_EQ(kinds["blessed"], Value::parse(R"({"booleanValue": true})"));
  // In Firestore's JSON form a 64-bit integer is written as a string, so "3" under integerValue is
  // still a number in the store.
  EXPECT_EQ(kinds["chapNumber"], Value::parse(R"({"integerValue": "3"})"));
  EXPECT_EQ(kinds["fmDateTime"], Value::parse(R"({"stringValue": "2024-05-01 13:05:09"})"));
  EXPECT_EQ(emu_->dump(std::string("OdinGuild2/") + kGuild + "/BossTime/스크리미르", true)["errorMargin"],
            Value::parse(R"({"nullValue": null})"));
}

TEST_F(VeDBTest, TheMergeKeepsBlessedAndTheBotsFields) {
  // The seeded document has a blessed flag and a nested field the program never writes. The record
  // sets neither, so both must survive, while the old fmDateTime must be replaced.
  emu_->seed(Value::object({{std::string("OdinGuild2/") + kGuild + "/BossTime/오딘",
                             Value::parse(R"({"blessed": true, "fmDateTime": "2024-04-30 10:00:00",
                                              "notified": {"at": "2024-04-30 09:55:00", "count": 2}})")}}));
  auto db = open();
  const BotamRecord record = counting_down("오딘", "2024-05-01 14:25:09", "2024-05-01 14:26:09", "minute");
  ASSERT_TRUE(db->set_guild_interval_boss_time(guild_id(), {record}).ok());
  Value stored = boss_times()["오딘"];
  // The expected result is the record's fields plus the two kept ones. A write that replaced the
  // document would lose blessed and notified; one that skipped existing documents would keep the
  // time of 2024-04-30.
  Value expected = fields_of(record);
  expected["blessed"] = true;
  expected["notified"] = Value::parse(R"({"at": "2024-04-30 09:55:00", "count": 2})");
  EXPECT_TRUE(same(stored, expected)) << stored.dump();
}

TEST_F(VeDBTest, TwoRecordsOfOneBossAreAppliedInListOrder) {
  auto db = open();
  const BotamRecord first = appearing_now("토르", "2024-05-01 13:05:09", false);
  BotamRecord second = counting_down("토르", "2024-05-01 15:00:00", "2024-05-01 16:00:00", "hour");
  // Turns the alias from a string into the integer 7, so the result shows that the second record
  // replaces the kind as well as the value.
  second.chap_alias = KeptValue("7");
  ASSERT_TRUE(db->set_guild_interval_boss_time(guild_id(), {first, second}).ok());
  Value expected = fields_of(second);
  // The second record has no blessed, so the false of the first remains. Had the two been applied
  // in reverse, or the first dropped as a duplicate, the document would differ from this one.
  expected["blessed"] = false;
  EXPECT_TRUE(same(boss_times(), Value::object({{"토르", expected}}))) << boss_times().dump();
}

TEST_F(VeDBTest, AnEmptyListCommitsNothingAndSucceeds) {
  auto db = open();
  log_->clear();
  // An empty list is not an error and logs the same line as a full batch. It still needs the
  // store: expect_all_unreachable sends one and expects it to come back unreachable.
  EXPECT_TRUE(db->set_guild_interval_boss_time(guild_id(), {}).ok());
  ASSERT_EQ(log_->root_records().size(), 1u);
  EXPECT_EQ(log_->root_records()[0].message, cLOG_BATCH_UPDATED);
  EXPECT_EQ(boss_times(), Value::object());
}

TEST_F(VeDBTest, FieldNamesThatNeedQuotingAreWrittenAsTopLevelFields) {
  // The batch's merge write with a field name that is no plain identifier.
  auto key = cloud::load_service_account_key(key_);
  store::StoreOptions options;
  options.emulator_host = emu_->host();
  auto app = store::FirestoreApp::initialize(key, options);
  store::FirestoreClient client(*app);
  store::StoreFields fields = store::boss_time_fields(
      counting_down("바이킹", "2024-05-01 14:25:09", "2024-05-01 14:26:09", "minute"), "바이킹");
  google::firestore::v1::Value dotted;
  dotted.set_string_value("dotted");
  // In a field mask an unquoted note.v2 means the field v2 inside a map called note. The mask
  // entry has to be quoted for the name to stand for one top-level field.
  fields.emplace_back("note.v2", dotted);
  client.commit({store::merge_write(client.document_name(std::string("OdinGuild2/") + kGuild + "/BossTime/바이킹"),
                                    fields, "바이킹")});
  // Looks up the literal key. A value stored as a nested map would not be found under it, and the
  // default, an empty string, would fail the comparison.
  EXPECT_EQ(boss_times()["바이킹"].value("note.v2", ""), "dotted");
}

TEST_F(VeDBTest, ValuesWithoutAJsonKindPassThroughAReadAndAWrite) {
  Value list = Value::parse(R"([
    {"chapNumber": {"$timestamp": "2024-05-01T13:05:09.123Z"}, "chapName": "미드가르드",
     "chapAlias": {"$geopoint": [37.5, 127.25]},
     "clickPos": {"x": 120, "y": 340}, "clickPosSmall": {"x": 90, "y": 255}, "bossList": []},
    {"chapNumber": 9, "chapName": "던전", "chapAlias": 9,
     "clickPos": {"x": 1, "y": 2}, "clickPosSmall": {"x": 3, "y": 4}, "bossList": []}
  ])");
  // The admin client turns the $timestamp and $geopoint wrappers into the store's own types, so
  // the catalogue really holds a timestamp and a geographic point, not maps with odd keys.
  emu_->seed(Value::object({{"OdinData/OdinChapterBoss", Value::object({{"chapBossList", list}})}}));
  auto db = open();
  auto got = db->get_odin_data_chap_boss_list();
  ASSERT_TRUE(got.ok());
  const ChapterEntry& chapter = (*got)[0];
  EXPECT_EQ(chapter.number.json(), R"({"$timestamp":"2024-05-01T13:05:09.123000000Z"})");

  // The chapter values pass through a record unread.
  BotamRecord record = counting_down("오딘", "2024-05-01 14:25:09", "2024-05-01 14:26:09", "minute");
  // The values go from the catalogue into the record as they were kept. The dump below must show a
  // timestampValue and a geoPointValue; a mapValue there would mean that the wrapper itself had
  // been written.
  record.chap_number = chapter.number;
  record.chap_alias = chapter.alias;
  ASSERT_TRUE(db->set_guild_interval_boss_time(guild_id(), {record}).ok());
  Value kinds = emu_->dump(std::string("OdinGuild2/") + kGuild + "/BossTime/오딘", true);
  EXPECT_EQ(kinds["chapNumber"], Value::parse(R"({"timestampValue": "2024-05-01T13:05:09.123Z"})"));
  EXPECT_EQ(kinds["chapAlias"], Value::parse(R"({"geoPointValue": {"latitude": 37.5, "longitude": 127.25}})"));
}

TEST_F(VeDBTest, ABadBossNameFailsTheWholeBatchAndWritesNothing) {
  auto db = open();
  const BotamRecord good = counting_down("바이킹", "2024-05-01 14:25:09", "2024-05-01 14:26:09", "minute");
  struct Case {
    std::string boss_name;
    std::string in_log;
  };
  // Each name is either not a valid document ID or would change the path it is put into. The long
  // one has 1501 bytes, one over Firestore's limit of 1500. The last one also shows that the log
  // escapes a newline, so the error stays on one line.
  const Case cases[] = {
      {"", "\"\""},
      {"a/b", "\"a/b\""},
      {"../../../OdinVersionControl", "\"../../../OdinVersionControl\""},
      {".", "\".\""},
      {"..", "\"..\""},
      {"__name__", "\"__name__\""},
      {std::string(1501, 'x'), std::string(1501, 'x')},
      {"line\nbreak/", "\"line\\nbreak/\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in_log.substr(0, 40));
    BotamRecord bad = good;
    bad.boss_name = c.boss_name;
    log_->clear();
    // The good record comes first, so a batch that was sent piece by piece would leave a document
    // for the check after the loop to find.
    auto result = db->set_guild_interval_boss_time(guild_id(), {good, bad});
    EXPECT_EQ(result.outcome(), StoreOutcome::failed);
    auto logs = log_->root_records();
    // Refused before anything is sent, so not repeated: one error line, the cause in it.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].level, spdlog::level::err);
    EXPECT_EQ(logs[0].message, cLOG_BATCH_UPDATE_FAILED + result.error());
    EXPECT_NE(logs[0].message.find(c.in_log), std::string::npos) << logs[0].message;
  }
  EXPECT_EQ(boss_times(), Value::object());
  // From a guild's BossTime collection, three steps up and then OdinVersionControl leads to this
  // collection. It must be as empty as the guild's own.
  EXPECT_EQ(emu_->dump("OdinVersionControl"), Value::object());
}

TEST_F(VeDBTest, AChapterValueTheStoreCannotHoldWritesNothing) {
  auto db = open();
  const std::vector<BotamRecord> good = {
      counting_down("바이킹", "2024-05-01 14:25:09", "2024-05-01 14:26:09", "minute")};
  // A chapter value the store cannot hold, behind a good record.
  for (const Value& bad :
       {Value(18446744073709551615ULL), Value::parse(R"([[1]])"), Value::parse(R"({"$timestamp": "yesterday"})")}) {
    BotamRecord record = good[0];
    // A valid name, different from the good record's, leaves the chapter value as the only cause
    // of the failure. The three values are 2^64 - 1, which exceeds a signed 64-bit integer, a list
    // directly inside a list, and a timestamp that cannot be parsed.
    record.boss_name = "x";
    record.chap_alias = KeptValue(bad.dump());
    EXPECT_EQ(db->set_guild_interval_boss_time(guild_id(), {good[0], record}).outcome(), StoreOutcome::failed)
        << bad.dump();
  }
  EXPECT_EQ(boss_times(), Value::object());
}

// A retry policy that gives up after a second and a half, so a store that
// stays away does not hold a test for 15 s per operation.
store::RetryPolicy short_retries() {
  // Nominal pauses double from 100 ms: 100, 200, 400, 800, each shortened by up to half. Even at
  // full length the first three end after 700 ms, so an operation refused at once gets several
  // repetitions before the 1500 ms bound. An attempt starts only with at least 200 ms left.
  store::RetryPolicy policy;
  policy.first_pause = std::chrono::milliseconds(100);
  policy.bound = std::chrono::milliseconds(1500);
  policy.min_attempt = std::chrono::milliseconds(200);
  return policy;
}

// Every operation's result and log level, for a store that cannot be reached:
// unreachable, never taken for a missing document, the status in the result
// and in one error line each, the batch's with "배치업데이트 실패: " first.
void expect_all_unreachable(VeDB& db, LogCapture& log, const std::string& in_text) {
  log.clear();
  // Generic because the four operations return different result types that share outcome(),
  // value() and error().
  auto expect_unreachable = [&](const auto& result, const char* operation) {
    EXPECT_EQ(result.outcome(), StoreOutcome::unreachable) << operation;
    EXPECT_FALSE(result.value().has_value()) << operation;
    EXPECT_NE(result.error().find(in_text), std::string::npos) << operation << ": " << result.error();
  };
  expect_unreachable(db.get_odin_guild_info(id(123456789012345678ULL)), "guild");
  expect_unreachable(db.get_control_version(), "version");
  expect_unreachable(db.get_odin_data_chap_boss_list(), "catalogue");
  // The batch has to stay the last of the four calls, because its error line is looked up as
  // errors[3] below.
  expect_unreachable(db.set_guild_interval_boss_time(guild_id(), {}), "batch");
  std::vector<LogCapture::Record> errors;
  for (const auto& r : log.root_records())
    if (r.level != spdlog::level::info) errors.push_back(r);  // the repetitions are info lines
  // Stops the helper before errors[3] is read from a shorter list. A fatal assertion returns only
  // from this function, so a test that calls it goes on afterwards.
  ASSERT_EQ(errors.size(), 4u);
  for (const auto& r : errors) EXPECT_EQ(r.level, spdlog::level::err) << r.message;
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix.
  EXPECT_EQ(errors[3].message.rfind(cLOG_BATCH_UPDATE_FAILED, 0), 0u) << errors[3].message;
  for (const auto& r : errors) EXPECT_NE(r.message.find(in_text), std::string::npos) << r.message;
}

TEST_F(VeDBTest, AStoreThatGoesAwayIsUnreachable) {
  emu_->seed(Value::parse(R"({"OdinVersionControl/velkaro": {"Version": 1.94}})"));
  // The program's deadline: a loaded machine may be slow to answer the first call.
  auto db = open(store::kRequestDeadline, short_retries());
  // A successful read first shows that the client was connected, so the failures that follow come
  // from stopping the emulator and not from the setup.
  ASSERT_TRUE(db->get_control_version().ok());
  emu_->stop();
  expect_all_unreachable(*db, *log_, "UNAVAILABLE");
}

TEST_F(VeDBTest, AStoreThatIsNotThereIsUnreachable) {
  store::StoreOptions options;
  options.emulator_host = "127.0.0.1:" + std::to_string(testsupport::closed_loopback_port());
  options.retry = short_retries();
  VeDB db(key_, options);
  const auto start = std::chrono::steady_clock::now();
  expect_all_unreachable(db, *log_, "UNAVAILABLE");
  // Each operation was repeated, and given up at its bound (the last pause
  // that would pass the bound is not taken, so the bound is not a floor).
  const auto took = std::chrono::steady_clock::now() - start;
  // Four operations of at most 1.5 s each make 6 s, and 4 s are added for a slow machine, 10 s in
  // all.
  EXPECT_LT(took, 4 * std::chrono::milliseconds(1500) + std::chrono::seconds(4));
  int repetitions = 0;
  for (const auto& r : log_->root_records())
    if (r.level == spdlog::level::info && r.message.find("trying again") != std::string::npos) ++repetitions;
  // At least two repetitions for each of the four operations. The helper cleared the log before
  // its first call, so only its own operations are counted.
  EXPECT_GE(repetitions, 4 * 2);
}

TEST_F(VeDBTest, AStoreThatNeverAnswersIsGivenUpAtTheDeadline) {
  // Accepts connections and never says a word.
  testsupport::LoopbackSocket silent(/*listening=*/true);
  store::StoreOptions options;
  options.emulator_host = "127.0.0.1:" + std::to_string(silent.port());
  // With no retries, each operation is one attempt of 700 ms. The connection itself is accepted,
  // so what ends the attempt is the deadline, and the status to expect is DEADLINE_EXCEEDED
  // instead of UNAVAILABLE.
  options.deadline = std::chrono::milliseconds(700);
  options.retry = store::RetryPolicy::none();
  {
    VeDB db(key_, options);
    expect_all_unreachable(db, *log_, "DEADLINE_EXCEEDED");
  }
}

// The store cut off for a few seconds in the middle of an operation, at the
// request itself: the operation is repeated until the store is back, and
// what it reads or writes is whole.
TEST_F(VeDBTest, AnOperationCutOffByAShortOutageIsCompletedWhenTheStoreIsBack) {
  emu_->seed(Value::parse(R"({"OdinGuild2/123456789012345678": {"approvalCode": "123456"}})"));
  testsupport::StoreRelay relay(emu_->host());
  auto db = open(store::kRequestDeadline, store::RetryPolicy{}, relay.host());
  ASSERT_TRUE(db->get_odin_guild_info(guild_id()).ok());  // connected

  std::vector<BotamRecord> records;
  // Nine bosses with a margin and one blessed boss, ten documents in all, so a batch that was only
  // partly written would show in the comparison.
  for (int i = 0; i < 9; ++i)
    records.push_back(
        counting_down("보스" + std::to_string(i), "2024-05-01 14:25:09", "2024-05-01 14:26:09", "minute"));
  records.push_back(appearing_now("티르", "2024-05-01 13:05:09", true));
  log_->clear();
  // Cuts at the first request from now on and stays away for 3 s. Requests made before this
  // command do not count, so the warm-up read above does not trigger it.
  relay.command("cut-at-request 1 3");
  const auto start = std::chrono::steady_clock::now();
  const StoreWrite written = db->set_guild_interval_boss_time(guild_id(), records);
  const auto took = std::chrono::steady_clock::now() - start;
  relay.wait_line("cut at request 1", std::chrono::seconds(1));
  ASSERT_TRUE(written.ok()) << written.error();
  // No answer can arrive before the store is back after 3 s, so a shorter time would mean that the
  // cut missed the operation. The upper limit is the default policy's bound of 15 s.
  EXPECT_GE(took, std::chrono::seconds(3));
  EXPECT_LT(took, std::chrono::seconds(15));
  Value expected = Value::object();
  for (const auto& r : records) expected[r.boss_name] = fields_of(r);
  EXPECT_TRUE(same(boss_times(), expected)) << boss_times().dump();
  bool repeated = false;
  for (const auto& r : log_->root_records()) {
    // An outage that is survived must not look like a failure: the repetitions are info lines that
    // name the status, and no error line may appear.
    EXPECT_NE(r.level, spdlog::level::err) << r.message;
    repeated = repeated || (r.level == spdlog::level::info && r.message.find("UNAVAILABLE") != std::string::npos);
  }
  EXPECT_TRUE(repeated) << "no repetition was logged";

  // A read, likewise.
  relay.command("cut-at-request 1 2");
  auto guild = db->get_odin_guild_info(guild_id());
  relay.wait_line("cut at request 1", std::chrono::seconds(1));
  ASSERT_TRUE(guild.ok()) << guild.error();
  EXPECT_EQ(guild->approval_code, "123456");
}

// A resend after a failed delivery, with another member's newer reading of
// one boss written while the store was away from us: that one stays, an
// older stored reading and a boss never written are replaced by ours.
TEST_F(VeDBTest, AResendLeavesANewerReadingAnotherMemberWroteMeanwhile) {
  const std::string boss_times_path = std::string("OdinGuild2/") + kGuild + "/BossTime/";
  const BotamRecord older_stored = counting_down("브로크", "2024-05-01 09:00:00", "2024-05-01 09:01:00", "minute");
  emu_->seed(Value::object({{boss_times_path + "브로크", fields_of(older_stored)}}));
  testsupport::StoreRelay relay(emu_->host());
  auto db = open(std::chrono::milliseconds(1000), short_retries(), relay.host());
  // The pauses on both sides keep scanned_at clearly apart from the update times the store
  // assigns. The earlier seed must fall before the scan and the later one after it, since that
  // order decides which documents a resend may replace.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto scanned_at = std::chrono::system_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::vector<BotamRecord> ours = {
      counting_down("가름", "2024-05-01 14:25:09", "2024-05-01 14:26:09", "minute"),
      counting_down("브로크", "2024-05-01 14:30:00", "2024-05-01 14:31:00", "minute"),
      appearing_now("프레이", "2024-05-01 13:05:09", true)};

  relay.command("down");
  // The delivery has to fail with nothing written. Had it gone through, the documents would
  // already hold our readings and the resend would have nothing to decide.
  ASSERT_EQ(db->set_guild_interval_boss_time(guild_id(), ours).outcome(), StoreOutcome::unreachable);
  // Meanwhile another member's scan reads 프레이 anew.
  const BotamRecord theirs = counting_down("프레이", "2024-05-01 16:00:00", "2024-05-01 16:01:00", "minute");
  // Seeding talks to the emulator directly, so it works while the relay is down, just as another
  // member's own connection would.
  emu_->seed(Value::object({{boss_times_path + "프레이", fields_of(theirs)}}));
  relay.command("up");

  log_->clear();
  const auto resent = db->resend_guild_interval_boss_time(guild_id(), ours, scanned_at);
  ASSERT_TRUE(resent.ok()) << resent.error();
  // The first boss has no document and is created, the second was last written before the scan and
  // is replaced, the third was changed after it and is left.
  EXPECT_EQ(*resent, (ResendOutcome{.written = 2, .left_newer = 1}));
  Value stored = boss_times();
  EXPECT_TRUE(same(
      stored,
      Value::object({{"가름", fields_of(ours[0])}, {"브로크", fields_of(ours[1])}, {"프레이", fields_of(theirs)}})))
      << stored.dump();
  bool told = false;
  for (const auto& r : log_->root_records()) told = told || r.message == std::string(cLOG_RESEND_LEFT_NEWER) + "프레이";
  EXPECT_TRUE(told) << "the left boss was not logged";

  // Sent once more (its answer lost, say): what the store holds is ours
  // already, and the newer reading still stays.
  const auto again = db->resend_guild_interval_boss_time(guild_id(), ours, scanned_at);
  ASSERT_TRUE(again.ok()) << again.error();
  // Our first two documents now have update times later than the scan, which alone would make them
  // look newer. They count as written because they already hold what we would send.
  EXPECT_EQ(*again, (ResendOutcome{.written = 2, .left_newer = 1}));
  EXPECT_TRUE(same(boss_times(), stored)) << boss_times().dump();

  // A record the store cannot take fails the resend before anything is read.
  BotamRecord bad = ours[0];
  bad.boss_name = "a/b";
  EXPECT_EQ(db->resend_guild_interval_boss_time(guild_id(), {bad}, scanned_at).outcome(), StoreOutcome::failed);
}

// A commit whose request reached the store but whose answer did not: read
// back, it is taken as sent when the store holds what it wrote, and as not
// sent when the request itself was lost.
TEST_F(VeDBTest, ACommitWhoseAnswerWasLostIsReadBackBeforeItIsCalledFailed) {
  // Taken before any document is written, so whatever the store holds from a commit below counts
  // as changed after the scan.
  const auto scanned_at = std::chrono::system_clock::now();
  const std::vector<BotamRecord> records = {
      counting_down("가름", "2024-05-01 14:25:09", "2024-05-01 14:26:09", "minute"),
      appearing_now("티르", "2024-05-01 13:05:09", true)};
  Value expected = Value::object();
  for (const auto& r : records) expected[r.boss_name] = fields_of(r);
  // Both relay modes look alike to the client, since no answer comes. They differ in whether the
  // store got the request, and each is run for a first delivery and for a resend.
  const struct {
    const char* relay_mode;
    const char* relay_says;
    bool resend;
    bool stored;
  } cases[] = {
      {"drop-answer-at-request", "answer dropped at request", false, true},
      {"drop-answer-at-request", "answer dropped at request", true, true},
      {"swallow-at-request", "swallowed request", false, false},
      {"swallow-at-request", "swallowed request", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.relay_mode) + (c.resend ? " (resend)" : ""));
    // Null deletes both documents, so every case starts from an empty collection and cannot be
    // satisfied by what the case before it wrote.
    emu_->seed(Value::object({{std::string("OdinGuild2/") + kGuild + "/BossTime/가름", nullptr},
                              {std::string("OdinGuild2/") + kGuild + "/BossTime/티르", nullptr}}));
    testsupport::StoreRelay relay(emu_->host());
    // One attempt each: no repetition hides the lost answer.
    auto db = open(std::chrono::milliseconds(1000), store::RetryPolicy::none(), relay.host());
    // The resend reads its documents first: its commit is the second request.
    const int commit_request = c.resend ? 2 : 1;
    relay.command(std::string(c.relay_mode) + " " + std::to_string(commit_request));
    log_->clear();
    StoreOutcome outcome;
    if (c.resend) {
      const auto resent = db->resend_guild_interval_boss_time(guild_id(), records, scanned_at);
      outcome = resent.outcome();
      if (resent.ok()) {
        EXPECT_EQ(*resent, (ResendOutcome{.written = 2, .left_newer = 0}));
      }
    } else {
      outcome = db->set_guild_interval_boss_time(guild_id(), records).outcome();
    }
    // Confirms that the relay interfered with the commit itself. Had a resend made a different
    // number of requests before its commit, the fault would have hit another one and the case
    // would prove nothing.
    relay.wait_line(std::string(c.relay_says) + " " + std::to_string(commit_request), std::chrono::seconds(5));
    EXPECT_EQ(outcome, c.stored ? StoreOutcome::ok : StoreOutcome::unreachable);
    EXPECT_TRUE(same(boss_times(), c.stored ? expected : Value::object())) << boss_times().dump();
    bool confirmed = false;
    for (const auto& r : log_->root_records())
      confirmed = confirmed || r.message.rfind(cLOG_BATCH_CONFIRMED_BY_READING, 0) == 0;
    // The confirmation line must appear exactly when the commit had been stored; after a swallowed
    // request the read-back finds nothing to confirm.
    EXPECT_EQ(confirmed, c.stored);
  }
}

// A connection that went silent without closing (the store back on a new
// one): the request that got no answer in time is repeated on a new
// connection, and so is everything after it.
TEST_F(VeDBTest, ARequestLostOnASilentConnectionIsRepeatedOnANewOne) {
  emu_->seed(Value::parse(R"({"OdinGuild2/123456789012345678": {"approvalCode": "123456"}})"));
  testsupport::StoreRelay relay(emu_->host());
  auto db = open(std::chrono::milliseconds(1000), store::RetryPolicy{}, relay.host());
  ASSERT_TRUE(db->get_odin_guild_info(guild_id()).ok());  // connected
  // Silences the connection that the read above opened, without closing it. The client gets no
  // error from it and can notice only by the 1 s deadline running out.
  relay.command("silence");
  log_->clear();
  const auto guild = db->get_odin_guild_info(guild_id());
  ASSERT_TRUE(guild.ok()) << guild.error();
  EXPECT_EQ(guild->approval_code, "123456");
  int repetitions = 0;
  for (const auto& r : log_->root_records())
    if (r.message.find("DEADLINE_EXCEEDED") != std::string::npos) ++repetitions;
  // Exactly one attempt is lost to the silent connection. A second line would mean that the
  // repetition had gone out on the same one.
  EXPECT_EQ(repetitions, 1);
  const std::vector<BotamRecord> records = {
      counting_down("가름", "2024-05-01 14:25:09", "2024-05-01 14:26:09", "minute")};
  // The batch must use the replacement connection too.
  ASSERT_TRUE(db->set_guild_interval_boss_time(guild_id(), records).ok());
  EXPECT_TRUE(boss_times().contains("가름"));
}

// While idle, pings find that the connection went silent and replace it:
// the next request goes out on a live one at its first attempt.
TEST_F(VeDBTest, PingsReplaceAConnectionThatWentSilentWhileIdle) {
  emu_->seed(Value::parse(R"({"OdinGuild2/123456789012345678": {"approvalCode": "123456"}})"));
  testsupport::StoreRelay relay(emu_->host());
  store::StoreOptions options;
  options.emulator_host = relay.host();
  options.deadline = std::chrono::milliseconds(3000);
  // One attempt only, so a request sent on the dead connection would fail the test instead of
  // being rescued by a repetition.
  options.retry = store::RetryPolicy::none();
  options.keepalive_time = std::chrono::milliseconds(300);
  options.keepalive_timeout = std::chrono::milliseconds(300);
  VeDB db(key_, options);
  ASSERT_TRUE(db.get_odin_guild_info(guild_id()).ok());
  relay.command("silence");
  // A ping goes out after 300 ms of idleness and is given up 300 ms later, so the loss is found
  // after about 600 ms. The remaining 900 ms leave time to replace the connection before the
  // request.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto guild = db.get_odin_guild_info(guild_id());
  EXPECT_TRUE(guild.ok()) << guild.error();
}

TEST_F(VeDBTest, NoTokenOrKeyReachesTheLog) {
  // Even with every gRPC tracer asked for (headers, raw transport bytes).
  // gRPC reads these once, at its first use in the process.
  setenv("GRPC_TRACE", "all", 1);
  setenv("GRPC_VERBOSITY", "debug", 1);
  auto db = open();
  unsetenv("GRPC_TRACE");
  unsetenv("GRPC_VERBOSITY");
  emu_->seed(Value::parse(R"({"OdinGuild2/123456789012345678": {"approvalCode": "654321"}})"));
  db->get_odin_guild_info(id(123456789012345678ULL));
  db->set_guild_interval_boss_time(guild_id(), {});
  auto key = cloud::load_service_account_key(key_);
  for (const auto& r : log_->records()) {
    EXPECT_EQ(r.message.find("Bearer"), std::string::npos) << r.message;
    EXPECT_EQ(r.message.find("654321"), std::string::npos) << r.message;
    // Skips the first 40 characters of the PEM text, and with them its header line, so the 40 that
    // follow are key material and not the fixed words that every key file has.
    EXPECT_EQ(r.message.find(key.private_key.substr(40, 40)), std::string::npos) << r.message;
  }
}

}  // namespace
namespace {

// A store that takes every commit over a live connection and answers that it
// cannot take it now.
class BusyStore final : public google::firestore::v1::Firestore::Service {
 public:
  // Answers at once over a working connection, so the client cannot take the status for a lost
  // connection and has to rely on its own pauses. The other calls keep the generated base class's
  // answer, UNIMPLEMENTED.
  grpc::Status Commit(grpc::ServerContext*, const google::firestore::v1::CommitRequest*,
                      google::firestore::v1::CommitResponse*) override {
    ++commits;
    return {grpc::StatusCode::UNAVAILABLE, "busy"};
  }
  // Atomic because gRPC calls the handler on its own threads while the test thread reads the
  // count.
  std::atomic<int> commits{0};
};

}  // namespace

TEST_F(VeDBTest, AStoreThatRefusesOverALiveConnectionIsAskedAgainOnlyAfterEachPause) {
  // Declared before the server, which keeps a pointer to it, so that it is destroyed after the
  // server.
  BusyStore busy;
  grpc::ServerBuilder builder;
  int port = 0;
  // Port 0 lets the system choose a free one. The number is filled in when the server starts, so
  // it is checked only after BuildAndStart; it stays 0 if the address could not be bound.
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
  builder.RegisterService(&busy);
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  ASSERT_NE(port, 0);
  // Nominal pauses are 50, 100 and then 200 ms, each taken at between half and full length.
  const store::RetryPolicy retry{.first_pause = std::chrono::milliseconds(50),
                                 .max_pause = std::chrono::milliseconds(200),
                                 .bound = std::chrono::milliseconds(1500),
                                 .min_attempt = std::chrono::milliseconds(100)};
  auto db = open(std::chrono::milliseconds(1000), retry, "127.0.0.1:" + std::to_string(port));
  const std::vector<BotamRecord> records = {
      counting_down("오딘", "2024-05-01 14:25:09", "2024-05-01 14:26:09", "minute")};
  EXPECT_TRUE(db->set_guild_interval_boss_time(guild_id(), records).is_unreachable());
  // Repeated within the bound, each time after its pause (25 to 200 ms):
  // never a burst of requests at a store that said it is busy.
  EXPECT_GE(busy.commits.load(), 3);
  // With every pause at its shortest, attempts start at 0, 25, 75, 175 ms and then every 100 ms up
  // to 1375, the last that leaves 100 ms of the bound. That makes 16, so 20 is exceeded only if
  // pauses are skipped.
  EXPECT_LE(busy.commits.load(), 20);
  server->Shutdown();
}

}  // namespace serindo
