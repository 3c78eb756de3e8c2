// serindo-relay as a deployment runs it, against the Firestore and Vision
// emulators: every call, what it refuses, packing's three modes, and two
// instances sharing one allowance of wrong codes.

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

#include "firestore_emulator.h"
#include "relay/relay.grpc.pb.h"
#include "relay/server/packing.h"
#include "relay/server/relay_messages.h"
#include "relay_process.h"
#include "support.h"

namespace serindo::testsupport {
namespace {

namespace v1 = relay::v1;
using namespace std::chrono_literals;

// The right code for every guild that guild() makes by default, and the default of credentials().
// Tests also search logs and error messages for it, so it must not occur by chance inside a server
// ID.
constexpr const char* kCode = "482915";

// The emulators and the keys, once for the whole program.
struct Peers {
  // Members are destroyed in reverse order, so the Vision emulator goes before the directory that
  // holds its key file.
  FirestoreEmulator firestore;
  TempDir keys{"serindo-relay-keys"};
  std::string firebase_key, vision_key;
  std::unique_ptr<EmulatorProcess> vision;

  // The emulator is started with the key file, but its token address is known only once it is up.
  // So the file is first written with a placeholder address, then corrected before any relay reads
  // it.
  Peers() {
    firebase_key = make_service_account(keys.path().string());
    vision_key = (keys.path() / "cloudvision.json").string();
    make_key_file(vision_key, "http://127.0.0.1:9/token");
    vision = std::make_unique<EmulatorProcess>(vision_key);
    set_token_uri(vision_key, vision->token_url());
  }
  std::vector<std::string> env() const {
    return {"FIRESTORE_EMULATOR_HOST=" + firestore.host(), "VISION_EMULATOR_HOST=" + vision->host_port()};
  }
};

// Built on the first call and kept until the program ends. Documents seeded by one test are
// therefore still there in the next.
Peers& peers() {
  static Peers p;
  return p;
}

// The middle chapter number, 2.5, is a double and the outer two, 1 and 3, are integers, so a reply
// that loses the stored kind shows up.
Value catalogue() {
  Value list = Value::array();
  const char* names[] = {"미드가르드", "요툰하임", "던전"};
  for (int i = 0; i < 3; ++i) {
    Value entry = Value::object();
    entry["chapNumber"] = i == 1 ? Value(2.5) : Value(i + 1);  // the admin client writes 2.0 as an integer
    entry["chapName"] = names[i];
    entry["chapAlias"] = "c" + std::to_string(i);
    entry["clickPosSmall"] = {{"x", 100 + i}, {"y", 200}};
    entry["clickPos"] = {{"x", 130 + i}, {"y", 260}};
    entry["bossList"] = Value::array();
    // The first chapter has the plain names and the later ones get their index appended, as in 티르,
    // 티르1 and 티르2. A boss name thus belongs to one chapter, which record() relies on when it files
    // its bosses under chapter 1.
    for (const char* boss : {"티르", "보스", "오딘"})
      entry["bossList"].push_back({{"bossName", std::string(boss) + (i ? std::to_string(i) : "")}});
    list.push_back(entry);
  }
  return list;
}

struct RelayTest : ::testing::Test {
  // Runs once, before the first test of the suite. The tests rely on these two documents surviving
  // the later seed() calls that guild() makes.
  static void SetUpTestSuite() {
    Value docs = Value::object();
    docs["OdinData/OdinChapterBoss"] = {{"chapBossList", catalogue()}};
    docs["OdinVersionControl/velkaro"] = {{"Version", 1.94}};
    peers().firestore.seed(docs);
  }

  // A guild of its own for each test, so tests never share counts.
  std::string guild(Value fields = {{"approvalCode", kCode}, {"guildName", "발할라"}}) {
    // Gives the IDs 123456789012310000, 123456789012310001 and so on: 18 digits, so they pass the
    // relay's format check, which refuses a short ID such as 1234.
    static int next = 0;
    const std::string id = "1234567890123" + std::to_string(10000 + next++);
    Value docs = Value::object();
    docs["OdinGuild2/" + id] = fields;
    peers().firestore.seed(docs);
    return id;
  }

  // Each call starts a relay process of its own, with args added to its command line; the caller
  // owns it through the pointer.
  std::unique_ptr<RelayProcess> start(const std::vector<std::string>& args = {}) {
    return std::make_unique<RelayProcess>(peers().firebase_key, peers().vision_key, peers().env(), args);
  }

  static std::unique_ptr<v1::Relay::Stub> client(const RelayProcess& relay) {
    grpc::ChannelArguments args;
    // Well above the 4 MiB image that one test sends, so that an oversized request leaves the
    // client and the refusal comes from the relay's side.
    args.SetMaxSendMessageSize(64 * 1024 * 1024);
    return v1::Relay::NewStub(grpc::CreateCustomChannel(relay.host(), grpc::InsecureChannelCredentials(), args));
  }

  static void credentials(v1::GuildCredentials* g, const std::string& id, const std::string& code = kCode) {
    g->set_server_id(id);
    g->set_approval_code(code);
  }

  // A wrong code or a lock-out is a verdict inside a successful reply, not a failed call. A call
  // that does fail is reported here, and the enum's default value is returned.
  static v1::GuildCheck check(v1::Relay::Stub& stub, const std::string& id, const std::string& code,
                              int* retry_after = nullptr) {
    grpc::ClientContext context;
    v1::GuildRequest request;
    credentials(request.mutable_guild(), id, code);
    v1::GuildReply reply;
    const grpc::Status status = stub.CheckGuild(&context, request, &reply);
    EXPECT_TRUE(status.ok()) << status.error_message();
    if (retry_after) *retry_after = reply.retry_after_seconds();
    return reply.check();
  }
};

TEST_F(RelayTest, CatalogueAndVersionAsStoredWithTheirKinds) {
  auto relay = start();
  auto stub = client(*relay);
  {
    // A gRPC client context serves one call only, hence a new one for each request throughout
    // these tests.
    grpc::ClientContext context;
    v1::CatalogueReply reply;
    ASSERT_TRUE(stub->GetCatalogue(&context, {}, &reply).ok());
    const auto& entries = reply.chap_boss_list().array_value().values();
    ASSERT_EQ(entries.size(), 3);
    const auto& fields = entries[1].map_value().fields();
    EXPECT_TRUE(fields.at("chapNumber").has_double_value());
    EXPECT_TRUE(entries[0].map_value().fields().at("chapNumber").has_integer_value());
    EXPECT_EQ(fields.at("bossList").array_value().values(0).map_value().fields().at("bossName").string_value(),
              "티르1");
  }
  {
    grpc::ClientContext context;
    v1::VersionReply reply;
    ASSERT_TRUE(stub->GetVersion(&context, {}, &reply).ok());
    EXPECT_DOUBLE_EQ(reply.version().double_value(), 1.94);
  }
}

TEST_F(RelayTest, GuildCheckOutcomesAndRefusals) {
  auto relay = start();
  auto stub = client(*relay);
  const std::string ok = guild();
  EXPECT_EQ(check(*stub, ok, kCode), v1::GUILD_CHECK_OK);
  // This takes one of the guild's wrong-code slots, well short of the five that lock it out.
  EXPECT_EQ(check(*stub, ok, "000000"), v1::GUILD_CHECK_WRONG_CODE);
  EXPECT_EQ(check(*stub, guild({{"guildName", "코드없음"}}), kCode), v1::GUILD_CHECK_NO_CODE);
  // Well formed but never seeded, so it gets past the format check and fails at the lookup, unlike
  // the 1234 below.
  EXPECT_EQ(check(*stub, "99999999999999999", kCode), v1::GUILD_CHECK_UNKNOWN_GUILD);

  // Bad input: refused, named, and nothing quoted back.
  for (auto [id, code] : {std::pair{ok, std::string("48291")}, {ok, std::string("abcdef")}, {"1234", kCode}}) {
    grpc::ClientContext context;
    v1::GuildRequest request;
    credentials(request.mutable_guild(), id, code);
    v1::GuildReply reply;
    const grpc::Status status = stub->CheckGuild(&context, request, &reply);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT) << id << " " << code;
    // Holds for the third case too, where the code is the right one and the server ID is at fault.
    EXPECT_EQ(status.error_message().find(code), std::string::npos);
  }
  grpc::ClientContext context;
  v1::GuildRequest request;
  credentials(request.mutable_guild(), ok);
  // Adds a field number that the request type does not define, as a client with a different schema
  // might send. It is serialized with the rest, so the relay receives it.
  request.GetReflection()->MutableUnknownFields(&request)->AddVarint(40, 1);
  v1::GuildReply reply;
  const grpc::Status status = stub->CheckGuild(&context, request, &reply);
  EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
  EXPECT_NE(status.error_message().find(relay::cMSG_RELAY_UNKNOWN_FIELD), std::string::npos);

  // The log holds the outcomes but never the code.
  const std::string log = relay->log();
  // Finding this outcome first shows that the log was really written; without it, the search for
  // the code below would also pass on an empty log.
  EXPECT_NE(log.find("wrong code"), std::string::npos);
  EXPECT_EQ(log.find(kCode), std::string::npos);
}

TEST_F(RelayTest, ARegistrationQuestionTellsOnlyWhetherTheGuildIsRegistered) {
  auto relay = start();
  auto stub = client(*relay);
  auto ask = [&](const std::string& id, const std::string& code, v1::GuildReply* reply) {
    grpc::ClientContext context;
    v1::GuildRequest request;
    credentials(request.mutable_guild(), id, code);
    request.set_registration_only(true);
    return stub->CheckGuild(&context, request, reply);
  };
  struct Case {
    std::string id;
    v1::GuildCheck expected;
  };
  const std::string locked = guild();
  const Case cases[] = {
      {guild(), v1::GUILD_CHECK_REGISTERED},
      {guild({{"guildName", "코드없음"}}), v1::GUILD_CHECK_REGISTERED},  // whether a code is issued is not told
      {"99999999999999998", v1::GUILD_CHECK_UNKNOWN_GUILD},
      {locked, v1::GUILD_CHECK_REGISTERED},
  };
  // Wrong codes up to the lock-out first: the question takes no slot and is
  // answered all the same.
  for (int i = 0; i < 5; ++i) check(*stub, locked, "00000" + std::to_string(i));
  // Even the right code is turned away now, so the REGISTERED answer for this guild below cannot
  // come from an ordinary code check.
  ASSERT_EQ(check(*stub, locked, kCode), v1::GUILD_CHECK_THROTTLED);
  for (const Case& c : cases) {
    v1::GuildReply reply;
    const grpc::Status status = ask(c.id, "", &reply);
    ASSERT_TRUE(status.ok()) << status.error_message();
    EXPECT_EQ(reply.check(), c.expected) << c.id;
    EXPECT_EQ(reply.retry_after_seconds(), 0);
  }
  // A code sent with the question, or a malformed server ID: refused.
  for (auto [id, code] : {std::pair{locked, std::string(kCode)}, {std::string("1234"), std::string()}}) {
    v1::GuildReply reply;
    const grpc::Status status = ask(id, code, &reply);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT) << id;
    // Searching for an empty string succeeds at position 0, so the check would fail for the case
    // that sends no code.
    if (!code.empty()) {
      EXPECT_EQ(status.error_message().find(code), std::string::npos);
    }
  }
  const std::string log = relay->log();
  EXPECT_NE(log.find("CheckGuild (registration only) " + locked), std::string::npos) << log;
  EXPECT_EQ(log.find("발할라"), std::string::npos);  // no field of the document
  EXPECT_EQ(log.find(kCode), std::string::npos);
}

TEST_F(RelayTest, TwoInstancesShareOneAllowanceOfWrongCodes) {
  // No pass is kept between calls, and the window is short enough to wait out. All the calls up to
  // the last throttled one must fit into these 4 seconds, or the oldest wrong code ages out and
  // the lock-out ends early.
  auto a = start({"--cache-seconds=0", "--guess-window-seconds=4"});
  auto b = start({"--cache-seconds=0", "--guess-window-seconds=4"});
  auto sa = client(*a), sb = client(*b);
  const std::string id = guild();
  // Three wrong codes here and two on the other instance make five. Neither relay sees five
  // itself, so the lock-out can only come from the shared store.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(check(*sa, id, "000000"), v1::GUILD_CHECK_WRONG_CODE);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(check(*sb, id, "000000"), v1::GUILD_CHECK_WRONG_CODE);
  int retry = 0;
  EXPECT_EQ(check(*sa, id, kCode, &retry), v1::GUILD_CHECK_THROTTLED);
  EXPECT_GE(retry, 1);
  EXPECT_LE(retry, 4);
  EXPECT_EQ(check(*sb, id, kCode), v1::GUILD_CHECK_THROTTLED);
  // The wait is given in whole seconds; the extra half second keeps the next call clear of the
  // boundary. By then the oldest wrong code has left the window and a slot is free.
  std::this_thread::sleep_for(std::chrono::seconds(retry) + 500ms);
  EXPECT_EQ(check(*sb, id, kCode), v1::GUILD_CHECK_OK);
}

// Seven captures, whose order matters: other tests take index 1 (출현중) and index 3 (two words), and
// expect the last to have no text.
std::vector<std::string> captures() {
  const char* lines[] = {"1시간 30분 남음", "출현중", "20분 30초 남음", "축복받은 티르", "1일 4시간 남음", "남음"};
  std::vector<std::string> out;
  for (const char* line : lines) {
    auto png = render_text_png(line, kNanumGothic, 16, true);
    out.emplace_back(png.begin(), png.end());
  }
  // A capture without text.
  auto blank = render_text_png(" ", kNanumGothic, 16, true);
  out.emplace_back(blank.begin(), blank.end());
  return out;
}

TEST_F(RelayTest, PackingGivesTheSameTextsForFewerUnits) {
  const auto images = captures();
  std::map<std::string, std::vector<std::optional<std::string>>> texts;
  std::map<std::string, long long> units;
  for (const char* mode : {"off", "shadow", "on"}) {
    // A new relay for each mode, so that its unit count covers this one request alone.
    auto relay = start({std::string("--packing=") + mode});
    auto stub = client(*relay);
    grpc::ClientContext context;
    v1::RecognizeRequest request;
    credentials(request.mutable_guild(), guild());
    for (const auto& image : images) *request.add_images() = image;
    v1::RecognizeReply reply;
    const grpc::Status status = stub->Recognize(&context, request, &reply);
    ASSERT_TRUE(status.ok()) << mode << ": " << status.error_message();
    ASSERT_EQ(reply.check(), v1::GUILD_CHECK_OK);
    // One entry per image, including the blank one, so a text's index is its image's index.
    ASSERT_EQ(reply.texts_size(), static_cast<int>(images.size()));
    for (const auto& t : reply.texts())
      texts[mode].push_back(t.has_text() ? std::optional(relay::without_blanks(t.text())) : std::nullopt);
    // Stopped before the count and the log are read, so that both are final.
    relay->stop();
    units[mode] = relay->units();
    // A mismatch between the packed and the separate reading would be logged with this word.
    if (std::string(mode) == "shadow") {
      EXPECT_EQ(relay->log().find("differs"), std::string::npos) << relay->log();
    }
  }
  EXPECT_EQ(texts["off"][0], "1시간30분남음");
  EXPECT_EQ(texts["off"][3], "축복받은티르");
  EXPECT_EQ(texts["off"].back(), std::nullopt);
  EXPECT_EQ(texts["shadow"], texts["off"]);
  EXPECT_EQ(texts["on"], texts["off"]);
  // For the seven captures: 7 units when each is sent alone, 7 + 1 = 8 when the packed image is
  // sent as well, and 1 when only the packed image is sent.
  EXPECT_EQ(units["off"], static_cast<long long>(images.size()));
  EXPECT_EQ(units["shadow"], static_cast<long long>(images.size()) + 1);
  EXPECT_EQ(units["on"], 1);
}

TEST_F(RelayTest, RecognitionOnlyForAGuildWhoseCodeChecksOutAndWithinItsBudget) {
  auto relay = start({"--recognition-per-hour=3", "--max-image-bytes=20000"});
  auto stub = client(*relay);
  const auto image = captures()[1];
  const std::string id = guild();
  const auto recognize = [&](const std::string& code, int count, const std::string& picture,
                             v1::RecognizeReply* reply) {
    grpc::ClientContext context;
    v1::RecognizeRequest request;
    credentials(request.mutable_guild(), id, code);
    for (int i = 0; i < count; ++i) *request.add_images() = picture;
    return stub->Recognize(&context, request, reply);
  };
  v1::RecognizeReply reply;
  // The call itself succeeds; the verdict is in the reply, which carries no texts.
  ASSERT_TRUE(recognize("000000", 1, image, &reply).ok());
  EXPECT_EQ(reply.check(), v1::GUILD_CHECK_WRONG_CODE);
  EXPECT_EQ(reply.texts_size(), 0);

  // Three refusals, each for a reason of its own: too many images, an image above the 20000 bytes
  // set at the start, and a small one that is not a PNG.
  EXPECT_EQ(recognize(kCode, 17, image, &reply).error_code(), grpc::StatusCode::INVALID_ARGUMENT);
  EXPECT_EQ(recognize(kCode, 1, std::string(30000, 'x'), &reply).error_code(), grpc::StatusCode::INVALID_ARGUMENT);
  EXPECT_EQ(recognize(kCode, 1, "not a png", &reply).error_code(), grpc::StatusCode::INVALID_ARGUMENT);
  // Larger than any request may be: refused by the transport before it is read.
  EXPECT_EQ(recognize(kCode, 1, std::string(4 * 1024 * 1024, 'x'), &reply).error_code(),
            grpc::StatusCode::RESOURCE_EXHAUSTED);

  v1::RecognizeReply ok;
  ASSERT_TRUE(recognize(kCode, 2, image, &ok).ok());
  EXPECT_EQ(ok.texts(0).text(), "출현중");
  // Two of the three recognitions are used up, so two more would make four. The request is refused
  // whole, although one is left.
  const grpc::Status over = recognize(kCode, 2, image, &reply);
  EXPECT_EQ(over.error_code(), grpc::StatusCode::RESOURCE_EXHAUSTED);
  EXPECT_EQ(over.error_message(), relay::cMSG_RELAY_RECOGNITION_BUDGET);
  // The two images of the one request that went through.
  EXPECT_EQ(relay->units(), 2);  // refused requests cost nothing
}

// An appearing boss gets equal start and end times and the margin "second". Otherwise the end is
// 60 seconds later with the margin "minute", for example 12:00:00 to 12:01:00.
v1::BossTime record(const std::string& boss, bool appearing) {
  // Now, as the member's clock in UTC would say it.
  const std::time_t t = std::time(nullptr) + 3600;
  char from[32], to[32];
  // gmtime returns a shared static buffer, so this time is formatted before the next call
  // overwrites it.
  std::strftime(from, sizeof from, "%Y-%m-%d %H:%M:%S", std::gmtime(&t));
  const std::time_t t2 = t + 60;
  std::strftime(to, sizeof to, "%Y-%m-%d %H:%M:%S", std::gmtime(&t2));
  v1::BossTime r;
  r.set_fm_date_time(from);
  r.set_fm_date_time_to(appearing ? from : to);
  r.set_error_margin(appearing ? "second" : "minute");
  r.set_boss_name(boss);
  // Number, name and alias are those of the first entry in catalogue(), so the boss must be one of
  // that chapter's.
  r.mutable_chap_number()->set_integer_value(1);
  r.set_chap_name("미드가르드");
  r.mutable_chap_alias()->set_string_value("c0");
  // Left unset otherwise, rather than set to false, so that a merge can leave the stored value
  // alone.
  if (appearing) r.set_blessed(true);
  return r;
}

TEST_F(RelayTest, DeliveryWritesCheckedRecordsAsTheProgramDoes) {
  auto relay = start();
  auto stub = client(*relay);
  const std::string id = guild();
  const auto deliver = [&](const std::string& code, std::vector<v1::BossTime> records, v1::DeliverReply* reply) {
    grpc::ClientContext context;
    v1::DeliverRequest request;
    credentials(request.mutable_guild(), id, code);
    for (auto& r : records) *request.add_records() = r;
    return stub->Deliver(&context, request, reply);
  };
  v1::DeliverReply reply;
  ASSERT_TRUE(deliver("000000", {record("보스", false)}, &reply).ok());
  EXPECT_EQ(reply.check(), v1::GUILD_CHECK_WRONG_CODE);
  // Valid but for a boss name that the catalogue does not have.
  v1::BossTime stranger = record("보스", false);
  stranger.set_boss_name("남의보스");
  const grpc::Status refused = deliver(kCode, {record("보스", false), stranger}, &reply);
  EXPECT_EQ(refused.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
  // The index counts from zero, so this names the second record.
  EXPECT_NE(refused.error_message().find("records[1]"), std::string::npos) << refused.error_message();
  // One bad record stops the whole delivery: the valid one before it was not written either.
  EXPECT_TRUE(peers().firestore.dump("OdinGuild2/" + id + "/BossTime").empty());

  // An appearing-now 티르 (blessed), then a counting-down 티르 merged over it.
  ASSERT_TRUE(deliver(kCode, {record("티르", true), record("보스", false)}, &reply).ok());
  EXPECT_EQ(reply.check(), v1::GUILD_CHECK_OK);
  EXPECT_EQ(reply.written(), 2);
  ASSERT_TRUE(deliver(kCode, {record("티르", false)}, &reply).ok());
  // With the second argument the values come with their Firestore kinds, in which an integer is
  // written as a string.
  const Value docs = peers().firestore.dump("OdinGuild2/" + id + "/BossTime", true);
  ASSERT_EQ(docs.size(), 2u);
  const Value& tir = docs.at("티르");
  // Kept from the first delivery, because the second record did not carry the field; the margin,
  // which it did carry, went from second to minute.
  EXPECT_EQ(tir.at("blessed"), Value({{"booleanValue", true}}));
  EXPECT_EQ(tir.at("errorMargin"), Value({{"stringValue", "minute"}}));
  EXPECT_EQ(tir.at("chapNumber"), Value({{"integerValue", "1"}}));
  // Two times, margin, boss name and three chapter fields; no blessed, since the record left it
  // unset.
  EXPECT_EQ(docs.at("보스").size(), 7u);

  // A resend of records scanned an hour ago: 보스 was written since and keeps
  // its newer reading; 오딘 has no document yet and is written.
  const auto resend = [&](std::vector<v1::BossTime> records, std::optional<std::int64_t> seconds,
                          v1::DeliverReply* reply) {
    grpc::ClientContext context;
    v1::DeliverRequest request;
    credentials(request.mutable_guild(), id);
    for (auto& r : records) *request.add_records() = r;
    request.set_resend(true);
    // Left out when no value is given, to show that a resend without its scan time is refused.
    if (seconds) request.mutable_scanned_at()->set_seconds(*seconds);
    return stub->Deliver(&context, request, reply);
  };
  v1::BossTime appeared = record("보스", true);
  // The stored 보스 has no such field, so finding one afterwards would show that the older record
  // was written over it.
  appeared.set_blessed(false);
  EXPECT_EQ(resend({appeared}, std::nullopt, &reply).error_code(), grpc::StatusCode::INVALID_ARGUMENT);
  // A scan time no scan can have (here one that no clock's count holds).
  EXPECT_EQ(resend({record("오딘", false)}, std::numeric_limits<std::int64_t>::max() / 2, &reply).error_code(),
            grpc::StatusCode::INVALID_ARGUMENT);
  // An hour ago is before the delivery above wrote 보스, so that document counts as newer than the
  // scan.
  const grpc::Status resent = resend({appeared, record("오딘", false)}, std::time(nullptr) - 3600, &reply);
  ASSERT_TRUE(resent.ok()) << resent.error_message();
  EXPECT_EQ(reply.written(), 1);
  EXPECT_EQ(reply.left_newer(), 1);
  const Value after = peers().firestore.dump("OdinGuild2/" + id + "/BossTime");
  EXPECT_FALSE(after.at("보스").contains("blessed"));
  EXPECT_TRUE(after.contains("오딘"));
}

TEST_F(RelayTest, StopsCleanlyOnSigterm) {
  auto relay = start();
  const int status = relay->stop();
  // A normal exit with code 0; a process killed by the signal itself would fail the first half.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(relay->log().find("relay: stopping"), std::string::npos);
}

}  // namespace
}  // namespace serindo::testsupport
