#pragma once

// The guild check with guessing bounded. Every attempt at a guild's code from
// one client address first takes one of `limit` slots of the current window
// (a document of the relay's own collection in the store, created only if it
// does not exist, so two instances never take the same slot); a right code
// gives its slot back, a wrong one keeps it. So at most `limit` codes per
// guild per address are ever tried in one window, by any number of instances
// and however many attempts arrive at once. Before that, the attempts of the
// last window's length are counted over this window and the one before: with
// `limit` wrong codes among them every attempt is refused (THROTTLED, the
// right code included) until the oldest of them is a window old.
//
// A passed check is kept for a short while (per guild, address and code, in
// this instance only), so a scan's many requests do not each take a slot; a
// kept check never outlives a refusal, since the count is read first.
//
// Threads: check() runs on any of the server's threads at once; the kept
// checks are guarded by mutex_; the slots and the lookup guard themselves.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/server_id.h"
#include "relay/relay.pb.h"
#include "store/answers.h"
#include "store/store_result.h"

namespace serindo::relay {

using SystemClock = std::chrono::system_clock;

struct GuessClaim {
  long long window = 0;  // the window's number: seconds since 1970 / the window's length
  int slot = 0;          // 0 to limit - 1
  SystemClock::time_point at;
};

// Where the slots are kept. Failures throw store::StoreError.
class GuessSlots {
 public:
  virtual ~GuessSlots() = default;
  // The slots held under key in windows window - 1 and window.
  virtual std::vector<GuessClaim> held(const std::string& key, long long window, int limit) = 0;
  // Takes the slot when nobody holds it; false when it is held. expire: when
  // the store may remove it.
  virtual bool take(const std::string& key, const GuessClaim& claim, SystemClock::time_point expire) = 0;
  virtual void give_back(const std::string& key, long long window, int slot) = 0;
};

struct GateSettings {
  std::chrono::seconds window{600};
  int limit = 5;
  std::chrono::seconds keep_passed{60};
};

struct GateVerdict {
  v1::GuildCheck check = v1::GUILD_CHECK_UNSPECIFIED;
  int retry_after_seconds = 0;  // THROTTLED only
};

// The key of a guild and a client address in the store: a hash, so neither
// the guild nor the address is readable from the document's name.
std::string guess_key(const DiscordServerId& server, const std::string& address);

class GuildGate {
 public:
  using Lookup = std::function<StoreResult<GuildInfo>(const DiscordServerId&)>;
  using Now = std::function<SystemClock::time_point()>;

  GuildGate(GuessSlots& slots, Lookup lookup, GateSettings settings, Now now = SystemClock::now);

  // The code has the form of one (six digits; the caller checked). Throws
  // store::StoreError when the store cannot tell (unreachable() when it may
  // succeed later); then nothing is counted against the address.
  GateVerdict check(const DiscordServerId& server, const std::string& code, const std::string& address);

  // Only whether the guild is registered: REGISTERED or UNKNOWN_GUILD, one
  // read of the guild document, no slot taken, nothing kept (a server ID is
  // no secret, and the answer tells nothing of the code). Throws
  // store::StoreError as check() does.
  GateVerdict registration(const DiscordServerId& server);

 private:
  bool kept(const std::string& key, SystemClock::time_point now);
  void keep(const std::string& key, SystemClock::time_point now);

  GuessSlots& slots_;
  const Lookup lookup_;
  const GateSettings settings_;
  const Now now_;
  std::mutex mutex_;                                       // guards passed_
  std::map<std::string, SystemClock::time_point> passed_;  // hash of guild, address and code -> until
};

}  // namespace serindo::relay
