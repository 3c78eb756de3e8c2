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
//
// The holder records its process id, so that a second start brings forward
// the window of exactly that program (another folder's program has the same
// title): "<pid>\n" in the lock file it holds (written after taking the
// lock, emptied again before letting it go), or on Windows in a named file
// mapping beside the mutex (the mutex's name with "-pid"), which the system
// drops with the holder's last handle.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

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
  // Held elsewhere: the holder's process id from its record, or 0 and in
  // holder_unknown why it could not be read.
  std::uint32_t holder_pid = 0;
  std::string holder_unknown;
  // Taken: why this program's own record could not be written (the lock
  // holds all the same; a second start then finds its window by title).
  std::string record_error;
};

// The lock of the program that works in `folder` (an absolute path).
InstanceLockResult take_instance_lock(const std::filesystem::path& folder);

// The name the lock has for `folder` (Windows: the mutex's, with "Local\";
// X11: the lock file's full path). For tests and the log.
std::string instance_lock_name(const std::filesystem::path& folder);

// The holder's record: its process id in decimal and a line end.
std::string format_instance_record(std::uint32_t pid);

// The process id in a record as read (a fixed-size area may follow it with
// NULs), or 0 with `why` set: empty (not written yet), cut short, not a
// process id.
std::uint32_t parse_instance_record(std::string_view text, std::string& why);

}  // namespace serindo::platform
