#pragma once

// One program at a time per working folder: the settings file and the log
// live there, and two programs on them would overwrite each other's settings
// and cut each other's log at its rotation. The first start holds a lock
// named after the folder for as long as it runs; a second start in the same
// folder finds it held.
//
// Windows: a named mutex in the session's own namespace ("Local\"), named
// after a hash of the folder's full path (mutex names cannot hold
// backslashes and are limited in length; the path is compared without case,
// as NTFS names are). The system releases it when the process ends, however
// it ends. X11 (Linux): an exclusive lock (flock) on "serindo-ocr.lock" in
// the folder, released the same way.

#include <filesystem>
#include <memory>
#include <string>

namespace serindo::platform {

// A lock held; released when destroyed (and when the process ends).
class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
};

// What taking the lock found.
struct InstanceLockResult {
  std::unique_ptr<InstanceLock> lock;  // set: this program is the first
  bool held_elsewhere = false;         // another program of this folder holds it
  std::string error;                   // neither: why the lock could not be made
};

// The lock of the program that works in `folder` (an absolute path).
InstanceLockResult take_instance_lock(const std::filesystem::path& folder);

// The name the lock has for `folder` (Windows: the mutex's, with "Local\";
// X11: the lock file's full path). For tests and the log.
std::string instance_lock_name(const std::filesystem::path& folder);

}  // namespace serindo::platform
