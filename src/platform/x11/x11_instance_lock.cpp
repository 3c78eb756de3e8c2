#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/instance_lock.h"

namespace serindo::platform {
namespace {

constexpr const char* kLockFileName = "serindo-ocr.lock";
// Longer than any record: a longer file is not one.
constexpr std::size_t kRecordReadSize = 32;

class FileLock final : public InstanceLock {
 public:
  explicit FileLock(int fd) : m_fd(fd) {}
  ~FileLock() override {
    // Emptied while still held: a later reader finds no process id of a
    // program gone (only one that crashed leaves its record behind).
    (void)::ftruncate(m_fd, 0);
    ::close(m_fd);  // closing releases the flock
  }

 private:
  int m_fd;
};

// Replaces the file's content with this program's record.
std::string write_record(int fd) {
  const std::string record = format_instance_record(static_cast<std::uint32_t>(::getpid()));
  if (::ftruncate(fd, 0) != 0) return std::string("emptying it: ") + std::strerror(errno);
  const ssize_t n = ::pwrite(fd, record.data(), record.size(), 0);
  if (n < 0) return std::string("writing it: ") + std::strerror(errno);
  if (static_cast<std::size_t>(n) != record.size()) return "writing it: short write";
  return {};
}

// The holder's process id from the file it holds, or 0 with `why`.
std::uint32_t read_record(int fd, std::string& why) {
  char buffer[kRecordReadSize + 1];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  if (n < 0) {
    why = std::string("reading it: ") + std::strerror(errno);
    return 0;
  }
  if (static_cast<std::size_t>(n) > kRecordReadSize) {
    why = "the record is too long";
    return 0;
  }
  const std::uint32_t pid = parse_instance_record(std::string_view(buffer, static_cast<std::size_t>(n)), why);
  // A record left by a holder that crashed, read before the new holder
  // replaced it.
  if (pid != 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
    why = "process " + std::to_string(pid) + " has ended";
    return 0;
  }
  return pid;
}

}  // namespace

std::string instance_lock_name(const std::filesystem::path& folder) { return (folder / kLockFileName).string(); }

InstanceLockResult take_instance_lock(const std::filesystem::path& folder) {
  InstanceLockResult result;
  const std::string name = instance_lock_name(folder);
  // Never through a link: the program runs as root. Only a regular file is
  // the lock: a FIFO or a device planted at the name is none of ours, and
  // O_NONBLOCK keeps opening one from waiting.
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) {
    result.error = name + ": " + std::strerror(errno);
    return result;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    result.error = name + ": not a regular file";
    ::close(fd);
    return result;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      result.held_elsewhere = true;
      result.holder_pid = read_record(fd, result.holder_unknown);
      if (result.holder_pid == 0) result.holder_unknown = name + ": " + result.holder_unknown;
    } else {
      result.error = name + ": " + std::strerror(error);
    }
    ::close(fd);
    return result;
  }
  const std::string written = write_record(fd);
  if (!written.empty()) result.record_error = name + ": " + written;
  result.lock = std::make_unique<FileLock>(fd);
  return result;
}

}  // namespace serindo::platform
