#include "base/safe_file.h"

#include <cerrno>
#include <random>
#include <system_error>
#include <utility>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/logging.h"
#include "base/utf8_path.h"
#include "platform/retry.h"
#include "shared/const_data.h"

namespace serindo {
namespace {

namespace fs = std::filesystem;

// A name is drawn again when it is taken; eight taken names in a row mean
// something is filling the folder on purpose.
constexpr int kTemporaryNameTries = 8;

#ifdef _WIN32
std::string system_text(DWORD error) {
  return std::system_category().message(static_cast<int>(error)) + " (error " + std::to_string(error) + ")";
}

bool write_all(HANDLE handle, std::string_view data) {
  while (!data.empty()) {
    const DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!::WriteFile(handle, data.data(), chunk, &written, nullptr) || written == 0) return false;
    data.remove_prefix(written);
  }
  return true;
}
#else
std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}
#endif

}  // namespace

bool is_link(const fs::path& path) {
#ifdef _WIN32
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
#endif
}

bool is_read_only_file(const fs::path& file) {
#ifdef _WIN32
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         (attributes & FILE_ATTRIBUTE_READONLY);
#else
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  constexpr fs::perms kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  return !ec && fs::is_regular_file(status) && (status.permissions() & kWrite) == fs::perms::none;
#endif
}

bool replace_file(const fs::path& from, const fs::path& to, std::string& why) {
#ifdef _WIN32
  DWORD error = 0;
  int tries = 0;
  const platform::Attempt answer = platform::retry_while_busy(
      [&] {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
          return platform::Attempt::kDone;
        error = ::GetLastError();
        const bool held =
            error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
        return held ? platform::Attempt::kBusy : platform::Attempt::kFailed;
      },
      platform::RetryPolicy{}, &tries);
  if (answer == platform::Attempt::kDone) {
    if (tries > 1) LOG_DEBUG("{} replaced at try {}", utf8_string(to), tries);
    return true;
  }
  why = system_text(error);
  if (answer == platform::Attempt::kBusy) why += ", still refused after " + std::to_string(tries) + " tries";
  return false;
#else
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) why = ec.message();
  return !ec;
#endif
}

fs::path temporary_name_for(const fs::path& target) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random;
  const std::uint64_t bits = (static_cast<std::uint64_t>(random()) << 32) ^ random();
  std::string suffix = ".";
  for (int shift = 60; shift >= 0; shift -= 4) suffix += kHex[(bits >> shift) & 15];
  suffix += ".tmp";
  fs::path temp = target;
  temp += suffix;
  return temp;
}

bool write_file_replacing(const fs::path& target, std::string_view content, std::string& why) {
  fs::path temp;
#ifdef _WIN32
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    temp = temporary_name_for(target);
    // CREATE_NEW on the name itself: a link already there counts as taken
    // instead of being followed to whatever it leads to.
    handle = ::CreateFileW(temp.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) break;
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      why = system_text(error);
      return false;
    }
  }
  if (handle == INVALID_HANDLE_VALUE) {
    why = system_text(ERROR_FILE_EXISTS);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) {
    why = system_text(::GetLastError());
    ::CloseHandle(handle);
    std::error_code ignored;
    fs::remove(temp, ignored);
    return false;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // Not the file CREATE_NEW made: left to whoever put it there.
    ::CloseHandle(handle);
    why = cMSG_FILE_IS_LINK;
    return false;
  }
  const bool written = write_all(handle, content) && ::FlushFileBuffers(handle);
  const DWORD write_error = written ? 0 : ::GetLastError();
  const bool closed = ::CloseHandle(handle) != 0;
  const DWORD close_error = closed ? 0 : ::GetLastError();
  if (!written || !closed) {
    why = system_text(written ? close_error : write_error);
    std::error_code ignored;
    fs::remove(temp, ignored);
    return false;
  }
#else
  int fd = -1;
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    temp = temporary_name_for(target);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) break;
    if (errno != EEXIST) {
      why = errno_text(errno);
      return false;
    }
  }
  if (fd < 0) {
    why = errno_text(EEXIST);
    return false;
  }
  errno = 0;
  const bool written = write_all(fd, content) && ::fsync(fd) == 0;
  const int write_err = errno;
  const bool closed = ::close(fd) == 0;
  const int close_err = errno;
  if (!written || !closed) {
    why = errno_text(written ? close_err : write_err);
    ::unlink(temp.c_str());
    return false;
  }
#endif
  std::string rename_why;
  if (!replace_file(temp, target, rename_why)) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    why = rename_why;
    return false;
  }
  return true;
}

std::optional<AppendOnlyFile> AppendOnlyFile::open(const fs::path& path, std::string& why) {
  AppendOnlyFile file;
#ifdef _WIN32
  // The name itself is opened (a link is not followed) and then looked at.
  HANDLE handle = ::CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    why = system_text(::GetLastError());
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  std::string refused;
  if (!::GetFileInformationByHandle(handle, &info))
    refused = system_text(::GetLastError());
  else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    refused = cMSG_FILE_IS_LINK;
  else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || ::GetFileType(handle) != FILE_TYPE_DISK)
    refused = cMSG_FILE_NOT_REGULAR;
  else if (info.nNumberOfLinks > 1)
    refused = cMSG_FILE_HAS_LINKS;
  if (!refused.empty()) {
    ::CloseHandle(handle);
    why = refused;
    return std::nullopt;
  }
  file.m_handle = handle;
  file.m_size = (static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
#else
  // O_NONBLOCK: a FIFO at the name must not hold the open up; it is refused
  // below as not a regular file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    why = errno == ELOOP ? std::string(cMSG_FILE_IS_LINK) : errno_text(errno);
    return std::nullopt;
  }
  struct stat st {};
  std::string refused;
  if (::fstat(fd, &st) != 0)
    refused = errno_text(errno);
  else if (!S_ISREG(st.st_mode))
    refused = cMSG_FILE_NOT_REGULAR;
  else if (st.st_nlink > 1)
    refused = cMSG_FILE_HAS_LINKS;
  else if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    refused = errno_text(errno);
  if (!refused.empty()) {
    ::close(fd);
    why = refused;
    return std::nullopt;
  }
  file.m_fd = fd;
  file.m_size = static_cast<std::uintmax_t>(st.st_size);
#endif
  return file;
}

AppendOnlyFile::AppendOnlyFile(AppendOnlyFile&& other) noexcept { *this = std::move(other); }

AppendOnlyFile& AppendOnlyFile::operator=(AppendOnlyFile&& other) noexcept {
  if (this != &other) {
    close();
#ifdef _WIN32
    m_handle = std::exchange(other.m_handle, nullptr);
#else
    m_fd = std::exchange(other.m_fd, -1);
#endif
    m_size = std::exchange(other.m_size, 0);
  }
  return *this;
}

AppendOnlyFile::~AppendOnlyFile() { close(); }

bool AppendOnlyFile::write(std::string_view data) {
#ifdef _WIN32
  if (!m_handle) return false;
  const bool done = write_all(static_cast<HANDLE>(m_handle), data);
#else
  if (m_fd < 0) return false;
  const bool done = write_all(m_fd, data);
#endif
  if (done) m_size += data.size();
  return done;
}

void AppendOnlyFile::close() {
#ifdef _WIN32
  if (m_handle) ::CloseHandle(static_cast<HANDLE>(std::exchange(m_handle, nullptr)));
#else
  if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
#endif
}

}  // namespace serindo
