/*
 * Escalates from a foreground request to minimize and restore, then to flashing, and polls after a
 * request because acceptance alone does not prove the window came forward.
 */
#include "platform/foreground.h"

#include <thread>

namespace serindo::platform {
namespace {

bool comes_to_front(OwnWindowFront& system, std::uint64_t window, std::chrono::milliseconds settle) {
  const auto until = std::chrono::steady_clock::now() + settle;
  for (;;) {
    // Looks before testing the deadline, so even a zero settle checks once.
    if (system.is_foreground(window)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

FrontOutcome bring_own_window_forward(OwnWindowFront& system, std::uint64_t window, std::chrono::milliseconds settle) {
  if (system.is_foreground(window)) return FrontOutcome::kInFront;
  // A refusal skips the polling wait.
  if (system.set_foreground(window) && comes_to_front(system, window, settle)) return FrontOutcome::kInFront;
  system.minimize_and_restore(window);
  if (comes_to_front(system, window, settle)) return FrontOutcome::kInFront;
  system.flash(window);
  return FrontOutcome::kFlashed;
}

}  // namespace serindo::platform
