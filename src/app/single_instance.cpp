/*
 * Locks the current working folder and, when another process holds that lock, searches the
 * desktop's windows for the holder's main window and activates it. A claim ends in one of three
 * ways: a lock to keep, null with another_runs false when locking failed, or null with
 * another_runs true. The flag, not the pointer, therefore tells the caller whether to end.
 */
#include "app/single_instance.h"

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/utf8_path.h"
#include "shared/const_data.h"

namespace serindo {

std::unique_ptr<platform::InstanceLock> claim_working_folder(platform::Desktop& desktop, bool& another_runs) {
  another_runs = false;
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::current_path(ec);
  if (ec) {
    LOG_ERROR("{}{}", cLOG_INSTANCE_LOCK_FAILED, ec.message());
    return nullptr;
  }
  platform::InstanceLockResult taken = platform::take_instance_lock(folder);
  if (taken.lock) {
    // An unwritten record does not cost the lock: the error is logged and the claim still
    // succeeds.
    if (!taken.record_error.empty()) LOG_ERROR("{}{}", cLOG_INSTANCE_RECORD_FAILED, taken.record_error);
    return std::move(taken.lock);
  }
  if (!taken.held_elsewhere) {
    LOG_ERROR("{}{}", cLOG_INSTANCE_LOCK_FAILED, taken.error);
    return nullptr;
  }
  another_runs = true;
  LOG_INFO("{}{}", cLOG_ALREADY_RUNNING, utf8_string(folder));
  bring_running_program_forward(desktop, taken.holder_pid, taken.holder_unknown);
  return nullptr;
}

namespace {

bool titled_as_main_window(const std::string& shown) {
  const std::string title = cAPP_TITLE;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: the
  // title plus " v2" passes, the title plus "2" does not.
  return shown == title || shown.rfind(title + " v", 0) == 0;
}

void bring(const platform::WindowPtr& window) {
  if (window->is_minimized()) window->restore();
  window->activate();
}

}  // namespace

bool bring_running_program_forward(platform::Desktop& desktop, std::uint32_t holder_pid,
                                   const std::string& why_unknown) {
  try {
    const std::vector<platform::WindowPtr> windows = desktop.list_windows();
    if (holder_pid != 0) {
      for (const platform::WindowPtr& window : windows) {
        try {
          if (window->process_id() != holder_pid || !titled_as_main_window(window->title())) continue;
        } catch (const platform::WindowGoneError&) {
          continue;  // closed since it was listed: not the holder's main window
        }
        // Outside the inner try, so an exception while activating ends the search with false
        // instead of moving on to another window.
        bring(window);
        LOG_INFO("{}{}", cLOG_HOLDER_WINDOW, holder_pid);
        return true;
      }
      LOG_INFO("{}{}", cLOG_HOLDER_WINDOW_NOT_FOUND, holder_pid);
    } else {
      LOG_INFO("{}{}", cLOG_HOLDER_UNKNOWN, why_unknown);
    }
    for (const platform::WindowPtr& window : windows) {
      if (!titled_as_main_window(window->title())) continue;
      bring(window);
      return true;
    }
  } catch (const std::exception& e) {
    // Gone or refused: the running program stays where it is.
    LOG_ERROR("{}", e.what());
  }
  return false;
}

}  // namespace serindo
