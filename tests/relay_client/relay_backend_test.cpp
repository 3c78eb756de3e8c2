// The program's side of relay mode against a stand-in of the relay in this
// process: VeDB's answers through it are those of the direct way (the same
// outcomes, logs and kinds), the guild check's verdicts, the records as they
// travel, the repetitions after a gap, the recognition's batches, and TLS to
// the relay with the roots the program is given.
#include <arpa/inet.h>
#include <google/protobuf/util/time_util.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "relay/client/relay_channel.h"
#include "relay/client/relay_proto.h"
#include "relay/client/relay_store.h"
#include "relay/client/relay_vision_client.h"
#include "shared/const_data.h"
#include "store/ve_db.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace serindo::relay {
namespace {

using namespace std::chrono_literals;
namespace fs1 = google::firestore::v1;

// The relay as a test scripts it: each call answers through its handler
// (the default: ok with an empty answer) and is kept, in order.
class RelayStandIn final : public v1::Relay::Service {
 public:
  std::function<grpc::Status(const v1::GuildRequest&, v1::GuildReply*)> on_check;
  std::function<grpc::Status(const v1::RecognizeRequest&, v1::RecognizeReply*)> on_recognize;
  std::function<grpc::Status(const v1::DeliverRequest&, v1::DeliverReply*)> on_deliver;
  std::function<grpc::Status(v1::CatalogueReply*)> on_catalogue;
  std::function<grpc::Status(v1::VersionReply*)> on_version;

  // Plain on loopback, or TLS with (key, certificate) PEM.
  void start(std::optional<std::pair<std::string, std::string>> tls = std::nullopt) {
    grpc::ServerBuilder builder;
    std::shared_ptr<grpc::ServerCredentials> credentials = grpc::InsecureServerCredentials();
    if (tls) {
      grpc::SslServerCredentialsOptions options;
      options.pem_key_cert_pairs.push_back({tls->first, tls->second});
      credentials = grpc::SslServerCredentials(options);
    }
    builder.AddListeningPort("127.0.0.1:0", credentials, &port_);
    builder.RegisterService(this);
    server_ = builder.BuildAndStart();
    ASSERT_TRUE(server_);
  }
  ~RelayStandIn() override {
    if (server_) server_->Shutdown(std::chrono::system_clock::now() + 1s);
  }
  int port() const { return port_; }

  std::vector<v1::GuildRequest> checks() { return locked(checks_); }
  std::vector<v1::RecognizeRequest> recognitions() { return locked(recognitions_); }
  std::vector<v1::DeliverRequest> deliveries() { return locked(deliveries_); }

  grpc::Status CheckGuild(grpc::ServerContext*, const v1::GuildRequest* request, v1::GuildReply* reply) override {
    keep(checks_, *request);
    if (on_check) return on_check(*request, reply);
    reply->set_check(v1::GUILD_CHECK_OK);
    return grpc::Status::OK;
  }
  grpc::Status Recognize(grpc::ServerContext*, const v1::RecognizeRequest* request,
                         v1::RecognizeReply* reply) override {
    keep(recognitions_, *request);
    return on_recognize(*request, reply);
  }
  grpc::Status Deliver(grpc::ServerContext*, const v1::DeliverRequest* request, v1::DeliverReply* reply) override {
    keep(deliveries_, *request);
    if (on_deliver) return on_deliver(*request, reply);
    reply->set_check(v1::GUILD_CHECK_OK);
    reply->set_written(request->records_size());
    return grpc::Status::OK;
  }
  grpc::Status GetCatalogue(grpc::ServerContext*, const v1::CatalogueRequest*, v1::CatalogueReply* reply) override {
    return on_catalogue(reply);
  }
  grpc::Status GetVersion(grpc::ServerContext*, const v1::VersionRequest*, v1::VersionReply* reply) override {
    return on_version(reply);
  }

 private:
  template <typename T>
  void keep(std::vector<T>& list, const T& request) {
    std::lock_guard lock(mutex_);
    list.push_back(request);
  }
  template <typename T>
  std::vector<T> locked(const std::vector<T>& list) {
    std::lock_guard lock(mutex_);
    return list;
  }

  std::unique_ptr<grpc::Server> server_;
  int port_ = 0;
  std::mutex mutex_;  // guards the lists: the handlers run on the server's threads
  std::vector<v1::GuildRequest> checks_;
  std::vector<v1::RecognizeRequest> recognitions_;
  std::vector<v1::DeliverRequest> deliveries_;
};

// Short repetitions, so a test of the bound takes a second, not fifteen.
RelayCallOptions quick_calls() {
  RelayCallOptions options;
  options.deadline = 2s;
  options.retry = {.first_pause = 50ms, .max_pause = 200ms, .bound = 1500ms, .min_attempt = 100ms};
  return options;
}

DiscordServerId guild() { return *DiscordServerId::from_text("123456789012345678"); }

class RelayBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    relay.start();
    settings = relay_settings_of_url("http://127.0.0.1:" + std::to_string(relay.port()), "test");
    channel = open_relay_channel(settings);
    db = std::make_unique<VeDB>(std::make_unique<RelayStoreBackend>(channel, settings.target, quick_calls()));
  }

  RelayStandIn relay;
  RelaySettings settings;
  std::shared_ptr<grpc::Channel> channel;
  std::unique_ptr<VeDB> db;
};

fs1::Value integer(long long n) {
  fs1::Value v;
  v.set_integer_value(n);
  return v;
}
fs1::Value text(const std::string& t) {
  fs1::Value v;
  v.set_string_value(t);
  return v;
}

// Two chapters of the scenario's kind: the chapter values keep their kinds.
fs1::Value catalogue_value() {
  fs1::Value list;
  auto* entries = list.mutable_array_value();
  for (int chapter = 0; chapter < 2; ++chapter) {
    fs1::Value entry;
    auto& fields = *entry.mutable_map_value()->mutable_fields();
    fields["chapNumber"] = integer(chapter + 1);
    fields["chapName"] = text(chapter == 0 ? "미드가르드" : "던전");
    fields["chapAlias"] = text(chapter == 0 ? "mid" : "dun");
    for (const char* key : {"clickPos", "clickPosSmall"}) {
      fs1::Value point;
      (*point.mutable_map_value()->mutable_fields())["x"] = integer(100 + chapter);
      (*point.mutable_map_value()->mutable_fields())["y"] = integer(200);
      fields[key] = point;
    }
    fs1::Value bosses;
    fs1::Value boss;
    (*boss.mutable_map_value()->mutable_fields())["bossName"] = text(chapter == 0 ? "티르" : "오딘");
    *bosses.mutable_array_value()->add_values() = boss;
    fields["bossList"] = bosses;
    *entries->add_values() = entry;
  }
  return list;
}

TEST_F(RelayBackendTest, CatalogueAndVersionAsTheDirectWayGivesThem) {
  relay.on_catalogue = [](v1::CatalogueReply* reply) {
    *reply->mutable_chap_boss_list() = catalogue_value();
    return grpc::Status::OK;
  };
  relay.on_version = [](v1::VersionReply* reply) {
    reply->mutable_version()->set_double_value(1.94);
    return grpc::Status::OK;
  };
  testsupport::LogCapture log;
  const auto catalogue = db->get_odin_data_chap_boss_list();
  ASSERT_TRUE(catalogue.ok()) << catalogue.error();
  ASSERT_EQ(catalogue->size(), 2u);
  EXPECT_EQ((*catalogue)[0].name, "미드가르드");
  EXPECT_EQ((*catalogue)[0].number.json(), "1");  // an integer stays one
  EXPECT_EQ((*catalogue)[1].bosses.at(0).name, "오딘");
  const auto version = db->get_control_version();
  ASSERT_TRUE(version.ok()) << version.error();
  EXPECT_EQ(version->text, "1.94");
  EXPECT_EQ(log.at("INFO").back(), std::string(cLOG_VERSION_PREFIX) + "1.94");

  // No document: missing, with the direct way's log line for the version.
  relay.on_version = [](v1::VersionReply*) { return grpc::Status(grpc::StatusCode::NOT_FOUND, "no version"); };
  relay.on_catalogue = [](v1::CatalogueReply*) { return grpc::Status(grpc::StatusCode::NOT_FOUND, "none"); };
  EXPECT_TRUE(db->get_control_version().is_missing());
  EXPECT_EQ(log.at("ERROR").back(), cLOG_NO_APP_VERSION);
  EXPECT_TRUE(db->get_odin_data_chap_boss_list().is_missing());

  // A document without its field, or with a catalogue the check refuses: failed.
  relay.on_version = [](v1::VersionReply* reply) {
    reply->mutable_version()->set_string_value("1.95");
    return grpc::Status::OK;
  };
  relay.on_catalogue = [](v1::CatalogueReply*) { return grpc::Status::OK; };
  EXPECT_EQ(db->get_control_version().outcome(), StoreOutcome::failed);
  EXPECT_EQ(db->get_odin_data_chap_boss_list().outcome(), StoreOutcome::failed);
  relay.on_catalogue = [](v1::CatalogueReply* reply) {
    reply->mutable_chap_boss_list()->set_string_value("not a list");
    return grpc::Status::OK;
  };
  EXPECT_EQ(db->get_odin_data_chap_boss_list().outcome(), StoreOutcome::failed);
}

TEST_F(RelayBackendTest, EveryGuildVerdictAndTheCredentialsSent) {
  struct Case {
    v1::GuildCheck answer;
    GuildVerdict::Check expected;
  };
  const Case cases[] = {
      {v1::GUILD_CHECK_OK, GuildVerdict::Check::kOk},
      {v1::GUILD_CHECK_WRONG_CODE, GuildVerdict::Check::kWrongCode},
      {v1::GUILD_CHECK_NO_CODE, GuildVerdict::Check::kNoCode},
      {v1::GUILD_CHECK_UNKNOWN_GUILD, GuildVerdict::Check::kUnknownGuild},
      {v1::GUILD_CHECK_THROTTLED, GuildVerdict::Check::kThrottled},
  };
  for (const auto& c : cases) {
    relay.on_check = [&](const v1::GuildRequest&, v1::GuildReply* reply) {
      reply->set_check(c.answer);
      reply->set_retry_after_seconds(c.answer == v1::GUILD_CHECK_THROTTLED ? 540 : 0);
      return grpc::Status::OK;
    };
    const auto verdict = db->check_guild(guild(), "123456");
    ASSERT_TRUE(verdict.ok()) << verdict.error();
    EXPECT_EQ(verdict->check, c.expected) << c.answer;
    EXPECT_EQ(verdict->retry_after_seconds, c.answer == v1::GUILD_CHECK_THROTTLED ? 540 : 0);
  }
  ASSERT_FALSE(relay.checks().empty());
  EXPECT_EQ(relay.checks().back().guild().server_id(), "123456789012345678");
  EXPECT_EQ(relay.checks().back().guild().approval_code(), "123456");

  // An answer without a verdict cannot be used; a refusal of the request is
  // a failure, never a verdict.
  relay.on_check = [](const v1::GuildRequest&, v1::GuildReply*) { return grpc::Status::OK; };
  EXPECT_EQ(db->check_guild(guild(), "123456").outcome(), StoreOutcome::failed);
  relay.on_check = [](const v1::GuildRequest&, v1::GuildReply*) {
    return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "승인코드는 6자리 숫자여야 합니다.");
  };
  const auto refused = db->check_guild(guild(), "123456");
  EXPECT_EQ(refused.outcome(), StoreOutcome::failed);
  EXPECT_NE(refused.error().find("INVALID_ARGUMENT"), std::string::npos) << refused.error();
}

TEST_F(RelayBackendTest, TheGuildLookupAsksOnlyWhetherItIsRegistered) {
  struct Case {
    const char* what;
    std::function<grpc::Status(v1::GuildReply*)> answer;
    StoreOutcome expected;
    const char* in_error;  // failed or unreachable: what the error names
  };
  const Case cases[] = {
      {"registered",
       [](v1::GuildReply* r) {
         r->set_check(v1::GUILD_CHECK_REGISTERED);
         return grpc::Status::OK;
       },
       StoreOutcome::ok, nullptr},
      {"unknown",
       [](v1::GuildReply* r) {
         r->set_check(v1::GUILD_CHECK_UNKNOWN_GUILD);
         return grpc::Status::OK;
       },
       StoreOutcome::missing, nullptr},
      // A code check's verdict is no answer to this question.
      {"a code verdict",
       [](v1::GuildReply* r) {
         r->set_check(v1::GUILD_CHECK_OK);
         return grpc::Status::OK;
       },
       StoreOutcome::failed, "neither registered nor unknown"},
      {"no verdict", [](v1::GuildReply*) { return grpc::Status::OK; }, StoreOutcome::failed, "neither"},
      // A relay that does not know the question refuses the unknown field.
      {"an older relay",
       [](v1::GuildReply*) {
         return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "요청에 알 수 없는 항목이 있습니다: <field 2>");
       },
       StoreOutcome::failed, "INVALID_ARGUMENT"},
      {"not found is no missing guild", [](v1::GuildReply*) { return grpc::Status(grpc::StatusCode::NOT_FOUND, "no"); },
       StoreOutcome::failed, "NOT_FOUND"},
      {"the store behind the relay away",
       [](v1::GuildReply*) {
         return grpc::Status(grpc::StatusCode::UNAVAILABLE, "Firestore DB에 연결하지 못했습니다.");
       },
       StoreOutcome::unreachable, "UNAVAILABLE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    relay.on_check = [&](const v1::GuildRequest&, v1::GuildReply* reply) { return c.answer(reply); };
    testsupport::LogCapture log;
    const auto guild_info = db->get_odin_guild_info(guild());
    EXPECT_EQ(guild_info.outcome(), c.expected);
    if (c.in_error) {
      EXPECT_NE(guild_info.error().find(c.in_error), std::string::npos) << guild_info.error();
      EXPECT_FALSE(log.at("ERROR").empty());
    }
    if (guild_info.ok()) {
      // No field of the guild is known here, and the log line says so.
      EXPECT_EQ(guild_info->code, GuildInfo::Code::kNone);
      EXPECT_NE(guild_info->fields_for_log.find("relay"), std::string::npos);
    }
  }
  // The question carries the server ID, no code, and asks for registration only.
  ASSERT_FALSE(relay.checks().empty());
  for (const auto& request : relay.checks()) {
    EXPECT_TRUE(request.registration_only());
    EXPECT_EQ(request.guild().server_id(), "123456789012345678");
    EXPECT_TRUE(request.guild().approval_code().empty());
  }
}

BotamRecord counting_down() {
  return {.fm_datetime = "2027-01-03 10:00:00",
          .fm_datetime_to = "2027-01-03 10:01:00",
          .error_margin = "minute",
          .boss_name = "티르",
          .chap_number = KeptValue("2"),
          .chap_name = "미드가르드",
          .chap_alias = KeptValue("\"mid\""),
          .blessed = std::nullopt};
}

TEST_F(RelayBackendTest, RecordsTravelWithTheKindsTheProgramWrites) {
  BotamRecord appearing = counting_down();
  appearing.boss_name = "오딘";
  appearing.error_margin.reset();
  appearing.chap_number = KeptValue("2.0");
  appearing.blessed = true;
  const auto written = db->deliver_boss_time(guild(), "123456", {counting_down(), appearing});
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_TRUE(written->verdict.ok());
  EXPECT_EQ(written->outcome.written, 2);

  ASSERT_EQ(relay.deliveries().size(), 1u);
  const v1::DeliverRequest sent = relay.deliveries()[0];
  EXPECT_EQ(sent.guild().server_id(), "123456789012345678");
  EXPECT_EQ(sent.guild().approval_code(), "123456");
  EXPECT_FALSE(sent.resend());
  ASSERT_EQ(sent.records_size(), 2);
  const v1::BossTime& first = sent.records(0);
  EXPECT_EQ(first.fm_date_time(), "2027-01-03 10:00:00");
  EXPECT_EQ(first.fm_date_time_to(), "2027-01-03 10:01:00");
  ASSERT_TRUE(first.has_error_margin());
  EXPECT_EQ(first.error_margin(), "minute");
  EXPECT_EQ(first.boss_name(), "티르");
  EXPECT_EQ(first.chap_number().value_type_case(), fs1::Value::kIntegerValue);
  EXPECT_EQ(first.chap_alias().string_value(), "mid");
  EXPECT_FALSE(first.has_blessed());
  const v1::BossTime& second = sent.records(1);
  EXPECT_FALSE(second.has_error_margin());  // null in the store
  EXPECT_EQ(second.chap_number().value_type_case(), fs1::Value::kDoubleValue);
  ASSERT_TRUE(second.has_blessed());
  EXPECT_TRUE(second.blessed());

  // A resend carries its scan's time.
  const auto scanned_at = std::chrono::system_clock::time_point(std::chrono::seconds(1'799'000'000));
  relay.on_deliver = [](const v1::DeliverRequest& request, v1::DeliverReply* reply) {
    reply->set_check(v1::GUILD_CHECK_OK);
    reply->set_written(request.records_size() - 1);
    reply->set_left_newer(1);
    return grpc::Status::OK;
  };
  const auto resent = db->resend_boss_time(guild(), "123456", {counting_down(), appearing}, scanned_at);
  ASSERT_TRUE(resent.ok()) << resent.error();
  EXPECT_EQ(resent->outcome, (ResendOutcome{.written = 1, .left_newer = 1}));
  ASSERT_EQ(relay.deliveries().size(), 2u);
  EXPECT_TRUE(relay.deliveries()[1].resend());
  EXPECT_EQ(google::protobuf::util::TimeUtil::TimestampToSeconds(relay.deliveries()[1].scanned_at()), 1'799'000'000);

  // The relay's own check refuses: the verdict, nothing counted.
  relay.on_deliver = [](const v1::DeliverRequest&, v1::DeliverReply* reply) {
    reply->set_check(v1::GUILD_CHECK_WRONG_CODE);
    return grpc::Status::OK;
  };
  const auto refused = db->deliver_boss_time(guild(), "654321", {counting_down()});
  ASSERT_TRUE(refused.ok());
  EXPECT_EQ(refused->verdict.check, GuildVerdict::Check::kWrongCode);
  EXPECT_EQ(refused->outcome.written, 0);

  // A record the store could not hold is refused here, before anything is sent.
  BotamRecord broken = counting_down();
  broken.chap_name = std::string("\xff\xfe", 2);
  EXPECT_EQ(db->deliver_boss_time(guild(), "123456", {counting_down(), broken}).outcome(), StoreOutcome::failed);
  EXPECT_EQ(relay.deliveries().size(), 3u);

  // Direct-mode writes without the code are no way through the relay.
  EXPECT_EQ(db->set_guild_interval_boss_time(guild(), {counting_down()}).outcome(), StoreOutcome::failed);
  EXPECT_EQ(relay.deliveries().size(), 3u);
}

TEST_F(RelayBackendTest, AGapIsRepeatedThroughAndARefusalIsNot) {
  int answered = 0;
  relay.on_deliver = [&](const v1::DeliverRequest& request, v1::DeliverReply* reply) {
    if (++answered <= 2) return grpc::Status(grpc::StatusCode::UNAVAILABLE, "instance starting");
    reply->set_check(v1::GUILD_CHECK_OK);
    reply->set_written(request.records_size());
    return grpc::Status::OK;
  };
  testsupport::LogCapture log;
  const auto written = db->deliver_boss_time(guild(), "123456", {counting_down()});
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(relay.deliveries().size(), 3u);
  int repetitions = 0;
  for (const auto& line : log.at("INFO"))
    if (line.find("relay Deliver: attempt") == 0) ++repetitions;
  EXPECT_EQ(repetitions, 2);

  // A refusal comes back the same: one attempt, failed.
  relay.on_deliver = [](const v1::DeliverRequest&, v1::DeliverReply*) {
    return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "기록이 잘못되었습니다.");
  };
  EXPECT_EQ(db->deliver_boss_time(guild(), "123456", {counting_down()}).outcome(), StoreOutcome::failed);
  EXPECT_EQ(relay.deliveries().size(), 4u);

  // Away past the bound: unreachable, which keeps the records for a resend.
  relay.on_deliver = [](const v1::DeliverRequest&, v1::DeliverReply*) {
    return grpc::Status(grpc::StatusCode::UNAVAILABLE, "gone");
  };
  const auto away = db->deliver_boss_time(guild(), "123456", {counting_down()});
  EXPECT_TRUE(away.is_unreachable());
  EXPECT_GT(relay.deliveries().size(), 5u);
  EXPECT_LT(relay.deliveries().size(), 20u);  // each repetition after its pause
}

TEST(RelayBackend, ARelayThatIsNotThereIsUnreachable) {
  // A port nobody listens on (bound and released).
  int port = 0;
  {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port = ntohs(address.sin_port);
    ::close(s);
  }
  const RelaySettings settings = relay_settings_of_url("http://127.0.0.1:" + std::to_string(port), "test");
  VeDB db(std::make_unique<RelayStoreBackend>(open_relay_channel(settings), settings.target, quick_calls()));
  const auto verdict = db.check_guild(guild(), "123456");
  EXPECT_TRUE(verdict.is_unreachable()) << verdict.error();
  EXPECT_NE(verdict.error().find("UNAVAILABLE"), std::string::npos) << verdict.error();
}

class RelayVisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    relay.on_recognize = [](const v1::RecognizeRequest& request, v1::RecognizeReply* reply) {
      reply->set_check(v1::GUILD_CHECK_OK);
      for (const std::string& image : request.images()) {
        auto* t = reply->add_texts();
        // Each image's bytes are its text; "-" reads as nothing.
        t->set_has_text(image != "-");
        if (image != "-") t->set_text(image);
      }
      return grpc::Status::OK;
    };
    relay.start();
    const RelaySettings settings = relay_settings_of_url("http://127.0.0.1:" + std::to_string(relay.port()), "t");
    client = std::make_unique<RelayVisionClient>(open_relay_channel(settings), settings.target);
  }
  static std::vector<std::uint8_t> png(const std::string& s) { return {s.begin(), s.end()}; }

  RelayStandIn relay;
  std::unique_ptr<RelayVisionClient> client;
};

TEST_F(RelayVisionTest, AScansImagesInBatchesOfSixteenWithItsGuild) {
  // Before a scan has set its guild nothing is sent.
  EXPECT_THROW(client->detect_text(png("x")), cloud::VisionError);
  EXPECT_TRUE(relay.recognitions().empty());

  client->set_scan_guild(guild(), "123456");
  std::vector<std::vector<std::uint8_t>> images;
  for (int i = 0; i < 36; ++i) images.push_back(png(i == 7 ? "-" : "text " + std::to_string(i)));
  const auto texts = client->detect_texts(images);
  ASSERT_EQ(texts.size(), 36u);
  for (int i = 0; i < 36; ++i) {
    if (i == 7)
      EXPECT_FALSE(texts[i]);
    else
      EXPECT_EQ(texts[i], "text " + std::to_string(i));
  }
  const auto calls = relay.recognitions();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].images_size(), 16);
  EXPECT_EQ(calls[1].images_size(), 16);
  EXPECT_EQ(calls[2].images_size(), 4);
  for (const auto& call : calls) {
    EXPECT_EQ(call.guild().server_id(), "123456789012345678");
    EXPECT_EQ(call.guild().approval_code(), "123456");
  }
  EXPECT_EQ(client->detect_text(png("출현중")), "출현중");
}

TEST_F(RelayVisionTest, RefusalsAndUnusableAnswersEndTheScan) {
  client->set_scan_guild(guild(), "123456");
  struct Case {
    const char* name;
    std::function<grpc::Status(const v1::RecognizeRequest&, v1::RecognizeReply*)> answer;
    const char* says;
  };
  const Case cases[] = {
      {"the code refused",
       [](const v1::RecognizeRequest&, v1::RecognizeReply* r) {
         r->set_check(v1::GUILD_CHECK_WRONG_CODE);
         return grpc::Status::OK;
       },
       cMSG_NOT_MATCH_APPROVAL_CODE},
      {"guessing bounded",
       [](const v1::RecognizeRequest&, v1::RecognizeReply* r) {
         r->set_check(v1::GUILD_CHECK_THROTTLED);
         return grpc::Status::OK;
       },
       cMSG_APPROVAL_CODE_THROTTLED},
      {"a text short",
       [](const v1::RecognizeRequest&, v1::RecognizeReply* r) {
         r->set_check(v1::GUILD_CHECK_OK);
         return grpc::Status::OK;
       },
       "holds 0 texts for 1 images"},
      {"the hour's images used up",
       [](const v1::RecognizeRequest&, v1::RecognizeReply*) {
         return grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED, "이번 시간에 인식할 수 있는 이미지를 다 썼습니다.");
       },
       "RESOURCE_EXHAUSTED"},
  };
  for (const auto& c : cases) {
    relay.on_recognize = c.answer;
    try {
      client->detect_text(png("x"));
      ADD_FAILURE() << c.name;
    } catch (const cloud::VisionError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
    }
  }
  EXPECT_THROW(client->detect_text({}), cloud::VisionError);  // an empty image is never sent
}

// The relay on TLS: the program's roots must vouch for its certificate.
TEST(RelayTls, TheRelaysCertificateMustChainToTheGivenRoots) {
  testsupport::TempDir dir;
  const std::string key = (dir.path() / "tls.key").string(), cert = (dir.path() / "tls.crt").string();
  const std::string make = "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out '" + key +
                           "' 2>/dev/null && openssl req -x509 -key '" + key + "' -out '" + cert +
                           "' -days 1 -subj /CN=localhost -addext subjectAltName=DNS:localhost 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  auto read = [](const std::string& path) {
    std::ostringstream out;
    out << std::ifstream(path).rdbuf();
    return out.str();
  };
  RelayStandIn relay;
  relay.start(std::make_pair(read(key), read(cert)));
  const RelaySettings settings = relay_settings_of_url("https://localhost:" + std::to_string(relay.port()), "t");
  EXPECT_TRUE(settings.tls);

  VeDB trusted(std::make_unique<RelayStoreBackend>(open_relay_channel(settings, {.tls_root_certs = read(cert)}),
                                                   settings.target, quick_calls()));
  const auto verdict = trusted.check_guild(guild(), "123456");
  ASSERT_TRUE(verdict.ok()) << verdict.error();
  EXPECT_TRUE(verdict->ok());

  // The system's roots know nothing of this certificate: no call gets through.
  VeDB untrusted(std::make_unique<RelayStoreBackend>(open_relay_channel(settings), settings.target, quick_calls()));
  const auto refused = untrusted.check_guild(guild(), "123456");
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(relay.checks().size(), 1u);
}

}  // namespace
}  // namespace serindo::relay
