#pragma once

// Writing files the program owns, in a folder that someone else may also
// write to. The program runs with administrator rights from a folder the user
// chose (the desktop, the downloads folder), so a name there may already be
// taken by a link that leads to a file the program must never touch. Every
// file written here is either created new under a name no one could guess,
// or opened refusing a link (a symbolic link, on Windows any reparse point,
// and a file with further hard links); every path goes to the system as wide
// text on Windows, so a folder name that is not ASCII works without the
// UTF-8 code page of the manifest.
//
// Stateless functions; any thread. An AppendOnlyFile belongs to one owner at
// a time, who guards it (the log's sink holds its own mutex).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace serindo {

// True when `path` names a link itself: a symbolic link (on Windows any
// reparse point), whether or not it leads anywhere. Such a name is never
// read or written through.
bool is_link(const std::filesystem::path& path);

// True when `file` (no link) is a regular file marked read-only: the
// read-only attribute on Windows; elsewhere no write bit in its mode, looked
// at on the bits themselves because root could write it anyway.
bool is_read_only_file(const std::filesystem::path& file);

// Renames `from` to `to`, replacing what `to` names (a link there is replaced
// itself, not followed). On Windows a rename refused while another program
// has either file open (an antivirus scanner, a cloud sync client) is tried
// again for about a second. On failure `why` says what failed.
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string& why);

// Replaces the content of `target` (a link there is replaced itself, never
// followed) with `content`, so that it is whole or unchanged: the text
// goes to a temporary file created new beside it, under a name with a random
// part ("<name>.<16 hex digits>.tmp"), never through anything that name held
// (O_CREAT|O_EXCL|O_NOFOLLOW; on Windows CREATE_NEW on the name itself,
// refusing a reparse point), is flushed to the disk and renamed over the
// target. On failure the target is as it was, nothing of ours is left behind
// and `why` says what failed.
bool write_file_replacing(const std::filesystem::path& target, std::string_view content, std::string& why);

// The temporary name write_file_replacing would try first for `target`:
// "<name>.<16 hex digits>.tmp" beside it, the digits drawn at random.
std::filesystem::path temporary_name_for(const std::filesystem::path& target);

// A file opened for appending that is the file at its name and nothing it
// leads to: created when it does not exist; refused when the name is a link
// (a symbolic link; on Windows any reparse point), not a regular file, or a
// file that has a further name (a hard link), since appending would then
// write to a file that is not the program's own. Writes go to the end of the
// file, unbuffered. Move-only.
class AppendOnlyFile {
 public:
  // The opened file, or nothing with `why` saying what was refused or failed.
  static std::optional<AppendOnlyFile> open(const std::filesystem::path& path, std::string& why);

  AppendOnlyFile(AppendOnlyFile&& other) noexcept;
  AppendOnlyFile& operator=(AppendOnlyFile&& other) noexcept;
  AppendOnlyFile(const AppendOnlyFile&) = delete;
  AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;
  ~AppendOnlyFile();

  // Appends all of `data`; false when the system refused (the disk is full).
  bool write(std::string_view data);
  // The file's size when it was opened plus what was written since.
  std::uintmax_t size() const { return m_size; }
  void close();

 private:
  AppendOnlyFile() = default;
#ifdef _WIN32
  void* m_handle = nullptr;  // HANDLE
#else
  int m_fd = -1;
#endif
  std::uintmax_t m_size = 0;
};

}  // namespace serindo
