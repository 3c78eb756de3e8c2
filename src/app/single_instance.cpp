#include "app/single_instance.h"

#include <exception>
#include <filesystem>
#include <string>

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
  if (taken.lock) return std::move(taken.lock);
  if (!taken.held_elsewhere) {
    LOG_ERROR("{}{}", cLOG_INSTANCE_LOCK_FAILED, taken.error);
    return nullptr;
  }
  another_runs = true;
  LOG_INFO("{}{}", cLOG_ALREADY_RUNNING, utf8_string(folder));
  bring_running_program_forward(desktop);
  return nullptr;
}

bool bring_running_program_forward(platform::Desktop& desktop) {
  const std::string title = cAPP_TITLE;
  try {
    for (const platform::WindowPtr& window : desktop.list_windows()) {
      const std::string shown = window->title();
      if (shown != title && shown.rfind(title + " v", 0) != 0) continue;
      if (window->is_minimized()) window->restore();
      window->activate();
      return true;
    }
  } catch (const std::exception& e) {
    // Gone or refused: the running program stays where it is.
    LOG_ERROR("{}", e.what());
  }
  return false;
}

}  // namespace serindo
