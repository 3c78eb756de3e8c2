/*
 * Decides whether a client address may use a guild's approval code, while the number of wrong
 * guesses stays bounded. check reads the held slots first, then the kept passes, and only then
 * takes a slot, asks lookup_ for the guild and judges the code; the outcome decides whether the
 * slot goes back. Slots are reached through GuessSlots, while passed_ belongs to this object
 * alone.
 */
#include "relay/server/guild_gate.h"

#include <openssl/evp.h>

#include <algorithm>

#include "base/logging.h"
#include "store/answers.h"
#include "store/firestore_client.h"

namespace serindo::relay {
namespace {

std::string sha256_hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

// Rounded up and at least 1, so nobody is told to come back too early: 12.3 s gives 13, a time
// already past gives 1.
int seconds_until(SystemClock::time_point when, SystemClock::time_point now) {
  const auto left = std::chrono::ceil<std::chrono::seconds>(when - now).count();
  return static_cast<int>(std::max<long long>(1, left));
}

}  // namespace

std::string guess_key(const DiscordServerId& server, const std::string& address) {
  return sha256_hex("guild\n" + server.document_id() + "\naddress\n" + address);
}

GuildGate::GuildGate(GuessSlots& slots, Lookup lookup, GateSettings settings, Now now)
    : slots_(slots), lookup_(std::move(lookup)), settings_(settings), now_(std::move(now)) {}

bool GuildGate::kept(const std::string& key, SystemClock::time_point now) {
  std::lock_guard lock(mutex_);
  const auto it = passed_.find(key);
  if (it == passed_.end()) return false;
  if (it->second > now) return true;
  passed_.erase(it);
  return false;
}

void GuildGate::keep(const std::string& key, SystemClock::time_point now) {
  if (settings_.keep_passed.count() <= 0) return;
  std::lock_guard lock(mutex_);
  // Expired entries go first; if 10000 are still live, the whole map goes. That costs later checks
  // a slot and a lookup, but changes no verdict on a code.
  if (passed_.size() >= 10000) std::erase_if(passed_, [&](const auto& kv) { return kv.second <= now; });
  if (passed_.size() >= 10000) passed_.clear();
  passed_[key] = now + settings_.keep_passed;
}

GateVerdict GuildGate::check(const DiscordServerId& server, const std::string& code, const std::string& address) {
  const SystemClock::time_point now = now_();
  const auto window_length = settings_.window;
  // With windows of 600 s, second 1700000000 lies in window 2833333, which ends at 1700000400.
  const long long window =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() / window_length.count();
  const std::string key = guess_key(server, address);

  // The attempts of the last window's length, oldest first.
  std::vector<GuessClaim> held = slots_.held(key, window, settings_.limit);
  std::vector<SystemClock::time_point> recent;
  // held spans two windows, so it can contain attempts older than one window's length; those no
  // longer count.
  for (const GuessClaim& c : held)
    if (c.at > now - window_length) recent.push_back(c.at);
  std::sort(recent.begin(), recent.end());
  if (static_cast<int>(recent.size()) >= settings_.limit) {
    // Taken again once enough of them are a window old.
    const auto& opens = recent[recent.size() - static_cast<std::size_t>(settings_.limit)];
    // With limit 5 and 7 recent attempts, opens is recent[2]: once it is a window old, four remain
    // and a new attempt fits. If it was taken 200 s ago, a 600 s window leaves 400 s to wait.
    return {v1::GUILD_CHECK_THROTTLED, seconds_until(opens + window_length, now)};
  }

  // The code is part of the key, so a kept pass never answers for a different code.
  const std::string passed_key = sha256_hex(key + "\ncode\n" + code);
  if (kept(passed_key, now)) return {v1::GUILD_CHECK_OK, 0};

  // A slot of this window for the attempt.
  std::optional<GuessClaim> mine;
  for (int slot = 0; slot < settings_.limit && !mine; ++slot) {
    const bool taken = std::any_of(held.begin(), held.end(),
                                   [&](const GuessClaim& c) { return c.window == window && c.slot == slot; });
    if (taken) continue;
    GuessClaim claim{window, slot, now};
    // take can still fail for a slot that looked free, when another attempt got it after held was
    // read; the loop then tries the next. A claim is read during its own window and the next one,
    // so two window lengths cover its use.
    if (slots_.take(key, claim, now + 2 * window_length)) mine = claim;
  }
  if (!mine) {
    // Reached when other attempts took the remaining slots in the meantime. The next window has
    // slots of its own, so the wait runs to its start.
    const SystemClock::time_point window_end{std::chrono::seconds((window + 1) * window_length.count())};
    return {v1::GUILD_CHECK_THROTTLED, seconds_until(window_end, now)};
  }
  const auto give_back = [&] {
    try {
      slots_.give_back(key, mine->window, mine->slot);
    } catch (const std::exception& e) {
      // The slot stays counted until it is a window old: the address loses
      // one attempt, nothing more.
      LOG_ERROR("relay: a guess slot could not be given back: {}", e.what());
    }
  };

  StoreResult<GuildInfo> guild = lookup_(server);
  if (!guild.ok() && !guild.is_missing()) {
    // A failed lookup says nothing about the code, so the attempt is not counted.
    give_back();
    throw store::StoreError(guild.error(), guild.is_unreachable());
  }
  if (guild.is_missing()) {
    give_back();
    return {v1::GUILD_CHECK_UNKNOWN_GUILD, 0};
  }
  switch (store::judge_approval_code(*guild, code)) {
    case GuildVerdict::Check::kNoCode:
      give_back();
      return {v1::GUILD_CHECK_NO_CODE, 0};
    case GuildVerdict::Check::kOk:
      break;
    default:
      return {v1::GUILD_CHECK_WRONG_CODE, 0};  // the slot stays taken
  }
  give_back();
  keep(passed_key, now);
  return {v1::GUILD_CHECK_OK, 0};
}

GateVerdict GuildGate::registration(const DiscordServerId& server) {
  StoreResult<GuildInfo> guild = lookup_(server);
  if (guild.ok()) return {v1::GUILD_CHECK_REGISTERED, 0};
  if (guild.is_missing()) return {v1::GUILD_CHECK_UNKNOWN_GUILD, 0};
  // A failed read is thrown and not answered as UNKNOWN_GUILD, so an outage does not look like a
  // missing registration.
  throw store::StoreError(guild.error(), guild.is_unreachable());
}

}  // namespace serindo::relay
