#include "ui/window_mailbox.h"

#include <utility>

namespace serindo {

// Each queue's post wakes the window's thread with a drain of that queue.
WindowMailbox::WindowMailbox(Queue queue)
    : m_queue(std::move(queue)),
      m_scan_calls(GuiMailbox::Nested::kRunsNext, [this] { m_queue([this] { m_scan_calls.drain(); }); }),
      m_store_completions(GuiMailbox::Nested::kReturns, [this] { m_queue([this] { m_store_completions.drain(); }); }) {}

void WindowMailbox::post(Call call) { m_queue(std::move(call)); }

}  // namespace serindo
