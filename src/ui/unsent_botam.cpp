/*
 * Each scan raises the ticket number and a resend reuses it, so an outcome with an older number
 * leaves the kept records alone.
 */
#include "ui/unsent_botam.h"

namespace serindo {

UnsentBotam::Ticket UnsentBotam::sending_scan(Clock::time_point scanned_at) {
  m_records.clear();
  m_scanned_at = scanned_at;
  return ++m_current;
}

std::optional<UnsentBotam::Kept> UnsentBotam::sending_again() {
  // An older scan's resend still on its way also blocks this, since sending_scan leaves m_resend
  // set.
  if (m_records.empty() || m_resend) return std::nullopt;
  m_resend = m_current;
  return Kept{m_current, m_records, m_scanned_at};
}

void UnsentBotam::delivered(Ticket ticket) {
  if (m_resend == ticket) m_resend.reset();
  // If scan 2 began while resend 1 was out, 1 arriving clears m_resend but keeps 2's records.
  if (ticket == m_current) m_records.clear();
}

void UnsentBotam::not_delivered(Ticket ticket, std::vector<BotamRecord> records, bool worth_resending) {
  if (m_resend == ticket) {
    m_resend.reset();  // sent again and refused or lost again: still kept
    return;
  }
  if (ticket == m_current && worth_resending) m_records = std::move(records);
}

std::size_t UnsentBotam::discard() {
  const std::size_t count = m_records.size();
  m_records.clear();
  return count;
}

}  // namespace serindo
