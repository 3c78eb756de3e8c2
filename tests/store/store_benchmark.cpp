// Median time of a guild read and of a nine-record batch commit against a
// private Firestore emulator on loopback. Run: build/tests/store/store_benchmark
// (Google Benchmark's flags apply; medians are reported as *_median).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "firestore_emulator.h"
#include "support/temp_dir.h"
#include "store/firestore_client.h"
#include "store/ve_db.h"

namespace {

using serindo::Value;

// Members are destroyed in reverse order: the client goes before the emulator it talks to, and the
// directory with the key file goes last.
struct Fixture {
  serindo::testsupport::TempDir tmp{"serindo-store"};
  std::string dir = tmp.path().string();
  serindo::testsupport::FirestoreEmulator emulator;
  std::unique_ptr<serindo::VeDB> db;
  Fixture() {
    serindo::store::StoreOptions options;
    options.emulator_host = emulator.host();
    db = std::make_unique<serindo::VeDB>(serindo::testsupport::make_service_account(dir), options);
    // The document id is the guild both benchmarks use, so the read finds a real document.
    emulator.seed(Value::parse(R"({"OdinGuild2/123456789012345678":
      {"approvalCode": "123456", "guildName": "길드", "serverName": "서버", "channelId": "1"}})"));
  }
};

// Built on the first call and then shared by both benchmarks and all repetitions, so the emulator
// starts once.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_GuildRead(benchmark::State& state) {
  // Fetched before the loop, which keeps the emulator's start out of the measured time.
  auto& db = *fixture().db;
  for (auto _ : state) {
    auto result = db.get_odin_guild_info(serindo::DiscordServerId::from_number(123456789012345678ULL).value());
    if (!result.ok()) state.SkipWithError("guild read failed");
  }
}

// The records are built before timing starts, and every iteration commits the same nine. For i = 0
// the name ends in 0 and the first kept value is "1".
void BM_NineRecordCommit(benchmark::State& state) {
  auto& db = *fixture().db;
  std::vector<serindo::BotamRecord> records;
  for (int i = 0; i < 9; ++i)
    records.push_back({"2024-05-01 14:25:09", "2024-05-01 14:26:09", "minute", "보스" + std::to_string(i),
                       serindo::KeptValue(std::to_string(i + 1)), "요툰하임", serindo::KeptValue("\"요툰\""),
                       std::nullopt});
  for (auto _ : state) {
    auto result =
        db.set_guild_interval_boss_time(serindo::DiscordServerId::from_number(123456789012345678ULL).value(), records);
    if (!result.ok()) state.SkipWithError("commit failed");
  }
}

// Runs five repetitions and prints only their aggregates, the median among them.
BENCHMARK(BM_GuildRead)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_NineRecordCommit)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
