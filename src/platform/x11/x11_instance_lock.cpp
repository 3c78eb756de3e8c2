#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace serindo::platform {
namespace {

constexpr const char* kLockFileName = "serindo-ocr.lock";

class FileLock final : public InstanceLock {
 public:
  explicit FileLock(int fd) : m_fd(fd) {}
  ~FileLock() override { ::close(m_fd); }  // closing releases the flock

 private:
  int m_fd;
};

}  // namespace

std::string instance_lock_name(const std::filesystem::path& folder) { return (folder / kLockFileName).string(); }

InstanceLockResult take_instance_lock(const std::filesystem::path& folder) {
  InstanceLockResult result;
  const std::string name = instance_lock_name(folder);
  // Never through a link: the program runs as root.
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    result.error = name + ": " + std::strerror(errno);
    return result;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
      result.held_elsewhere = true;
    } else {
      result.error = name + ": " + std::strerror(error);
    }
    return result;
  }
  result.lock = std::make_unique<FileLock>(fd);
  return result;
}

}  // namespace serindo::platform
