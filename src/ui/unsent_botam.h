#pragma once

// The records of a scan that the store could not take (it could not be
// reached, or not in time, through every repetition), kept so the user can
// send them again without scanning: each record carries its own appearance
// times, so sending it later stays right, and they keep the time of their
// scan, so that sending them again leaves a boss whose document changed since
// (a newer reading) as it is (VeDB::resend_guild_interval_boss_time). Only the last scan's records are
// kept: a newer scan's records replace them as soon as it hands them over,
// since they are newer readings of the same bosses. Kept in memory only; the
// program logs them as lost when it ends with records kept.
//
// Free of the toolkit.
//
// Threads: the GUI thread only: the window asks it before each delivery and
// tells it each outcome.

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "recognition/botam.h"

namespace serindo {

class UnsentBotam {
 public:
  // Names one delivery, so an outcome that arrives after a newer scan has
  // handed over its records changes nothing.
  using Ticket = std::uint64_t;
  using Clock = std::chrono::system_clock;

  struct Kept {
    Ticket ticket;
    std::vector<BotamRecord> records;  // a copy
    Clock::time_point scanned_at;      // when their scan began
  };

  // A scan's records go out (its scan began at scanned_at): whatever was
  // kept is replaced (dropped now).
  Ticket sending_scan(Clock::time_point scanned_at);
  // The kept records go out again, or nothing when none are kept or they are
  // already on their way.
  std::optional<Kept> sending_again();

  // The delivery of `ticket` arrived: its records are kept no more.
  void delivered(Ticket ticket);
  // The delivery of `ticket` did not arrive. A scan's records are kept when
  // the store could not take them (worth_resending) and no newer scan came
  // since; kept records sent again stay kept whatever the reason.
  void not_delivered(Ticket ticket, std::vector<BotamRecord> records, bool worth_resending);

  // True while records are kept (the resend control shows).
  bool has_records() const { return !m_records.empty(); }
  // True while the kept records are on their way (the resend control waits).
  bool resending() const { return m_resend.has_value(); }
  std::size_t size() const { return m_records.size(); }
  // Gives the kept records up (the program ends): how many there were.
  std::size_t discard();

 private:
  Ticket m_current = 0;                // the newest scan's ticket
  std::vector<BotamRecord> m_records;  // of the scan m_current, or empty
  Clock::time_point m_scanned_at;      // when the scan m_current began
  std::optional<Ticket> m_resend;      // the ticket of the resend on its way
};

}  // namespace serindo
