// The guild check with guessing bounded: the slots, the window, the kept
// passes and the store failing, on an in-memory slot store and a set clock.

#include "relay/server/guild_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "store/firestore_client.h"

namespace serindo::relay {
namespace {

using namespace std::chrono_literals;

// The slots as the store keeps them: a slot is taken once until given back.
class MemorySlots final : public GuessSlots {
 public:
  std::vector<GuessClaim> held(const std::string& key, long long window, int) override {
    std::lock_guard lock(mutex);
    if (fail) throw store::StoreError("UNAVAILABLE: the store is away", true);
    std::vector<GuessClaim> out;
    for (const auto& [k, at] : slots)
      if (std::get<0>(k) == key && (std::get<1>(k) == window || std::get<1>(k) == window - 1))
        out.push_back({std::get<1>(k), std::get<2>(k), at});
    return out;
  }
  bool take(const std::string& key, const GuessClaim& claim, SystemClock::time_point) override {
    std::lock_guard lock(mutex);
    return slots.emplace(std::make_tuple(key, claim.window, claim.slot), claim.at).second;
  }
  void give_back(const std::string& key, long long window, int slot) override {
    std::lock_guard lock(mutex);
    slots.erase({key, window, slot});
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return slots.size();
  }

  std::mutex mutex;
  std::map<std::tuple<std::string, long long, int>, SystemClock::time_point> slots;
  bool fail = false;
};

const DiscordServerId kGuild = *DiscordServerId::from_text("123456789012345678");
const DiscordServerId kOtherGuild = *DiscordServerId::from_text("876543210987654321");

struct GateFixture : ::testing::Test {
  MemorySlots slots;
  // A time well inside a window of 600 s.
  SystemClock::time_point now = SystemClock::time_point(std::chrono::seconds(600LL * 3'000'000 + 10));
  std::atomic<int> lookups{0};
  std::map<std::string, StoreResult<GuildInfo>> guilds;

  GateFixture() {
    GuildInfo info;
    info.code = GuildInfo::Code::kText;
    info.approval_code = "482915";
    guilds.emplace(kGuild.document_id(), StoreResult<GuildInfo>::found(info));
    GuildInfo other = info;
    other.approval_code = "111111";
    guilds.emplace(kOtherGuild.document_id(), StoreResult<GuildInfo>::found(other));
  }

  GuildGate gate(GateSettings settings = {600s, 5, 60s}) {
    return GuildGate(
        slots,
        [this](const DiscordServerId& id) {
          ++lookups;
          auto it = guilds.find(id.document_id());
          return it == guilds.end() ? StoreResult<GuildInfo>::missing() : it->second;
        },
        settings, [this] { return now; });
  }
};

TEST_F(GateFixture, FiveWrongCodesLockOutTheRightOneUntilTheOldestIsAWindowOld) {
  GuildGate g = gate({600s, 5, 0s});
  EXPECT_EQ(g.check(kGuild, "482915", "10.0.0.1").check, v1::GUILD_CHECK_OK);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(g.check(kGuild, "00000" + std::to_string(i), "10.0.0.1").check, v1::GUILD_CHECK_WRONG_CODE) << i;
    now += 10s;
  }
  const GateVerdict locked = g.check(kGuild, "482915", "10.0.0.1");
  EXPECT_EQ(locked.check, v1::GUILD_CHECK_THROTTLED);
  // The first wrong code was 50 s ago: 550 s until it is a window old.
  EXPECT_EQ(locked.retry_after_seconds, 550);
  // Another address, and the same address for another guild, have their own allowance.
  EXPECT_EQ(g.check(kGuild, "482915", "10.0.0.2").check, v1::GUILD_CHECK_OK);
  EXPECT_EQ(g.check(kOtherGuild, "111111", "10.0.0.1").check, v1::GUILD_CHECK_OK);

  now += 549s;
  EXPECT_EQ(g.check(kGuild, "482915", "10.0.0.1").check, v1::GUILD_CHECK_THROTTLED);
  now += 1s;
  EXPECT_EQ(g.check(kGuild, "482915", "10.0.0.1").check, v1::GUILD_CHECK_OK);
  // One wrong code is free again (the oldest aged out), the next locks again.
  EXPECT_EQ(g.check(kGuild, "999999", "10.0.0.1").check, v1::GUILD_CHECK_WRONG_CODE);
  EXPECT_EQ(g.check(kGuild, "482915", "10.0.0.1").check, v1::GUILD_CHECK_THROTTLED);
}

TEST_F(GateFixture, RightCodesAndOtherOutcomesTakeNoSlot) {
  GuildGate g = gate({600s, 5, 0s});
  for (int i = 0; i < 20; ++i) ASSERT_EQ(g.check(kGuild, "482915", "10.0.0.1").check, v1::GUILD_CHECK_OK);
  const auto unknown = *DiscordServerId::from_text("11111111111111111");
  for (int i = 0; i < 20; ++i) ASSERT_EQ(g.check(unknown, "482915", "10.0.0.1").check, v1::GUILD_CHECK_UNKNOWN_GUILD);
  GuildInfo none;
  guilds.insert_or_assign(kOtherGuild.document_id(), StoreResult<GuildInfo>::found(none));
  for (int i = 0; i < 20; ++i) ASSERT_EQ(g.check(kOtherGuild, "482915", "10.0.0.1").check, v1::GUILD_CHECK_NO_CODE);
  EXPECT_EQ(slots.count(), 0u);
  // Another guild's ID with this guild's code is a wrong code.
  guilds.insert_or_assign(kOtherGuild.document_id(), guilds.at(kGuild.document_id()));
  guilds.at(kOtherGuild.document_id())->approval_code = "111111";
  EXPECT_EQ(g.check(kOtherGuild, "482915", "10.0.0.1").check, v1::GUILD_CHECK_WRONG_CODE);
  EXPECT_EQ(slots.count(), 1u);
}

TEST_F(GateFixture, AttemptsArrivingTogetherTryAtMostTheLimitOfCodes) {
  GuildGate g = gate({600s, 5, 0s});
  std::atomic<int> wrong{0}, ok{0}, throttled{0};
  std::vector<std::thread> threads;
  // 40 attempts at once, the right code among them: at most 5 wrong codes
  // are looked at, so the right one passes only if it came among the first.
  for (int i = 0; i < 40; ++i)
    threads.emplace_back([&, i] {
      const std::string code = i == 39 ? "482915" : "1000" + std::to_string(10 + i);
      switch (g.check(kGuild, code, "10.0.0.1").check) {
        case v1::GUILD_CHECK_WRONG_CODE:
          ++wrong;
          break;
        case v1::GUILD_CHECK_OK:
          ++ok;
          break;
        case v1::GUILD_CHECK_THROTTLED:
          ++throttled;
          break;
        default:
          break;
      }
    });
  for (auto& t : threads) t.join();
  // At most 5 wrong codes are tried. The right code gives its slot back, so
  // one attempt that came late may take it: one code more is looked at only
  // when the right one already passed.
  EXPECT_LE(wrong.load(), 5);
  EXPECT_LE(ok.load(), 1);
  EXPECT_LE(lookups.load(), 5 + ok.load());
  EXPECT_EQ(wrong.load() + ok.load() + throttled.load(), 40);
}

TEST_F(GateFixture, TwoGatesOnOneStoreShareTheAllowance) {
  GuildGate a = gate({600s, 5, 60s});
  GuildGate b = gate({600s, 5, 60s});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.check(kGuild, "000000", "10.0.0.1").check, v1::GUILD_CHECK_WRONG_CODE);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(b.check(kGuild, "000000", "10.0.0.1").check, v1::GUILD_CHECK_WRONG_CODE);
  EXPECT_EQ(a.check(kGuild, "482915", "10.0.0.1").check, v1::GUILD_CHECK_THROTTLED);
  EXPECT_EQ(b.check(kGuild, "482915", "10.0.0.1").check, v1::GUILD_CHECK_THROTTLED);
}

TEST_F(GateFixture, AKeptPassNeverOutlivesALockOut) {
  GuildGate g = gate({600s, 5, 60s});
  EXPECT_EQ(g.check(kGuild, "482915", "10.0.0.1").check, v1::GUILD_CHECK_OK);
  const int looked_up = lookups.load();
  EXPECT_EQ(g.check(kGuild, "482915", "10.0.0.1").check, v1::GUILD_CHECK_OK);
  EXPECT_EQ(lookups.load(), looked_up);  // kept
  for (int i = 0; i < 5; ++i) g.check(kGuild, "000000", "10.0.0.1");
  EXPECT_EQ(g.check(kGuild, "482915", "10.0.0.1").check, v1::GUILD_CHECK_THROTTLED);
  // A changed code: the kept pass ends with the cache's time.
  now += 601s;
  guilds.at(kGuild.document_id())->approval_code = "654321";
  EXPECT_EQ(g.check(kGuild, "482915", "10.0.0.1").check, v1::GUILD_CHECK_WRONG_CODE);
}

TEST_F(GateFixture, AStoreThatFailsCountsNothing) {
  GuildGate g = gate({600s, 5, 0s});
  slots.fail = true;
  EXPECT_THROW(g.check(kGuild, "000000", "10.0.0.1"), store::StoreError);
  slots.fail = false;
  guilds.insert_or_assign(kGuild.document_id(), StoreResult<GuildInfo>::unreachable("UNAVAILABLE: gone"));
  try {
    g.check(kGuild, "000000", "10.0.0.1");
    ADD_FAILURE() << "no error";
  } catch (const store::StoreError& e) {
    EXPECT_TRUE(e.unreachable());
  }
  EXPECT_EQ(slots.count(), 0u);
}

TEST_F(GateFixture, ARegistrationQuestionTellsOnlyRegisteredOrUnknownAndTakesNoSlot) {
  GuildGate g = gate({600s, 5, 0s});
  GuildInfo no_code;  // registered, no code issued yet: the question does not tell that apart
  const auto fresh = *DiscordServerId::from_text("55555555555555555");
  guilds.emplace(fresh.document_id(), StoreResult<GuildInfo>::found(no_code));
  const auto unknown = *DiscordServerId::from_text("11111111111111111");
  // Locked out for the code: the registration is still told, and asking
  // many times costs no slot.
  for (int i = 0; i < 5; ++i) g.check(kGuild, "00000" + std::to_string(i), "10.0.0.1");
  ASSERT_EQ(g.check(kGuild, "482915", "10.0.0.1").check, v1::GUILD_CHECK_THROTTLED);
  const std::size_t held = slots.count();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(g.registration(kGuild).check, v1::GUILD_CHECK_REGISTERED);
    EXPECT_EQ(g.registration(fresh).check, v1::GUILD_CHECK_REGISTERED);
    EXPECT_EQ(g.registration(unknown).check, v1::GUILD_CHECK_UNKNOWN_GUILD);
  }
  EXPECT_EQ(slots.count(), held);
  EXPECT_EQ(g.registration(kGuild).retry_after_seconds, 0);

  guilds.insert_or_assign(kGuild.document_id(), StoreResult<GuildInfo>::unreachable("UNAVAILABLE: gone"));
  guilds.insert_or_assign(fresh.document_id(), StoreResult<GuildInfo>::failed("PERMISSION_DENIED: no"));
  try {
    g.registration(kGuild);
    ADD_FAILURE() << "no error";
  } catch (const store::StoreError& e) {
    EXPECT_TRUE(e.unreachable());
  }
  try {
    g.registration(fresh);
    ADD_FAILURE() << "no error";
  } catch (const store::StoreError& e) {
    EXPECT_FALSE(e.unreachable());
  }
}

TEST(GuessKey, NamesNeitherTheGuildNorTheAddress) {
  const std::string key = guess_key(kGuild, "203.0.113.7");
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(key.find("123456789012345678"), std::string::npos);
  EXPECT_EQ(key.find("203.0.113.7"), std::string::npos);
  EXPECT_NE(key, guess_key(kGuild, "203.0.113.8"));
  EXPECT_NE(key, guess_key(kOtherGuild, "203.0.113.7"));
}

}  // namespace
}  // namespace serindo::relay
