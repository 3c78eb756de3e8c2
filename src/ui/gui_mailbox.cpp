/*
 * Queues calls under a mutex and runs them one at a time with the mutex released, so a running
 * call may itself post, or drain again.
 */
#include "ui/gui_mailbox.h"

#include <utility>

namespace serindo {

GuiMailbox::GuiMailbox(Nested nested, std::function<void()> wake) : m_nested(nested), m_wake(std::move(wake)) {}

void GuiMailbox::post(Call call) {
  {
    std::lock_guard lock(m_mutex);
    if (m_closed) return;
    m_calls.push_back(std::move(call));
  }
  if (m_wake) m_wake();
}

void GuiMailbox::drain() {
  if (m_draining && m_nested == Nested::kReturns) return;
  const bool outer = !m_draining;
  m_draining = true;
  // Only the outermost drain clears the flag, even when a call throws; a nested one leaves it set.
  struct Done {
    GuiMailbox& box;
    bool outer;
    ~Done() {
      if (outer) box.m_draining = false;
    }
  } done{*this, outer};
  for (;;) {
    Call next;
    {
      std::lock_guard lock(m_mutex);
      if (m_calls.empty()) return;
      next = std::move(m_calls.front());
      m_calls.pop_front();
    }
    next();
  }
}

void GuiMailbox::close() {
  {
    std::lock_guard lock(m_mutex);
    // Set before the last drain, so calls posted during it are dropped.
    m_closed = true;
  }
  drain();
}

bool GuiMailbox::empty() const {
  std::lock_guard lock(m_mutex);
  return m_calls.empty();
}

}  // namespace serindo
