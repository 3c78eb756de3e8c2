#include "base/logging.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <mutex>
#include <optional>

#include "base/safe_file.h"
#include "base/text.h"
#include "base/utf8_path.h"
#include "shared/const_data.h"

#ifdef _WIN32
#include <cstdio>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#endif

namespace serindo {
namespace {

class LevelNameFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    const char* name = "NOTSET";
    switch (msg.level) {
      case spdlog::level::trace:
      case spdlog::level::debug:
        name = "DEBUG";
        break;
      case spdlog::level::info:
        name = "INFO";
        break;
      case spdlog::level::warn:
        name = "WARNING";
        break;
      case spdlog::level::err:
        name = "ERROR";
        break;
      case spdlog::level::critical:
        name = "CRITICAL";
        break;
      default:
        break;
    }
    dest.append(name, name + std::char_traits<char>::length(name));
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelNameFlag>(); }
};

// The record's text with its control characters escaped, so no text from
// outside (a recognised text, a catalogue name, a service's words) can end the
// line early and forge a record after it.
class EscapedMessageFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    const std::string_view text(msg.payload.data(), msg.payload.size());
    const std::string escaped = escape_control_characters(text);
    dest.append(escaped.data(), escaped.data() + escaped.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<EscapedMessageFlag>(); }
};

#ifdef _WIN32
// On Windows spdlog's standard error sink writes to the handle standard error
// had when the sink was made. This one looks the handle up at each record, so
// the log follows standard error wherever it is redirected later, and writes
// the bytes as they are (LF line ends), as spdlog's sink does. Without a
// standard error (a window program started without one) records are dropped.
// base_sink's mutex guards every write.
class StderrHandleSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    std::fflush(stderr);  // what the C stream holds goes first
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return;
    DWORD written = 0;
    ::WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
  void flush_() override {}  // WriteFile does not buffer
};
using StderrSink = StderrHandleSink;
#else
using StderrSink = spdlog::sinks::stderr_sink_mt;
#endif

// The log file: records appended to the file at its name and nothing it
// leads to (base/safe_file.h), so the program, which runs with administrator
// rights, never writes through a link planted at the log's name. When a
// record would take the file past max_bytes, it becomes "<stem>.1<ext>" (the
// older ones move up by one, the oldest beyond `kept` is replaced) and a new
// file is begun. When a step of that fails (another program holds a file),
// the records go on into the current file, and the next try waits until it
// has grown by max_bytes again: no record is lost and no file is cut.
// base_sink's mutex guards every field.
class LogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  LogFileSink(AppendOnlyFile file, std::filesystem::path path, std::size_t max_bytes, std::size_t kept)
      : m_file(std::move(file)), m_path(std::move(path)), m_max(max_bytes), m_kept(kept), m_rotate_at(max_bytes) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    if (m_file.size() > 0 && m_file.size() + line.size() > m_rotate_at) rotate();
    m_file.write(std::string_view(line.data(), line.size()));
  }
  void flush_() override {}  // writes are not buffered

 private:
  std::filesystem::path numbered(std::size_t index) const {
    if (index == 0) return m_path;
    std::filesystem::path name = m_path.stem();
    name += ".";
    name += std::to_string(index);
    name += m_path.extension();
    return m_path.parent_path() / name;
  }

  void rotate() {
    std::string why;
    bool moved = true;
    for (std::size_t i = m_kept; i > 0 && moved; --i) {
      std::error_code ec;
      const std::filesystem::path from = numbered(i - 1);
      if (i > 1 && !std::filesystem::exists(std::filesystem::symlink_status(from, ec))) continue;
      moved = replace_file(from, numbered(i), why);
    }
    std::optional<AppendOnlyFile> fresh;
    if (moved) fresh = AppendOnlyFile::open(m_path, why);
    if (fresh) {
      m_file = std::move(*fresh);
      m_rotate_at = m_max;
    } else {
      m_rotate_at = m_file.size() + m_max;
    }
  }

  AppendOnlyFile m_file;
  const std::filesystem::path m_path;
  const std::size_t m_max;
  const std::size_t m_kept;
  std::uintmax_t m_rotate_at;  // the size past which the next record rotates
};

struct LogState {
  std::once_flag once;
  // dist_sink_mt: every logger writes here; it forwards to standard error and,
  // in tests, to one extra sink. Its own mutex guards its sink list.
  std::shared_ptr<spdlog::sinks::dist_sink_mt> dist;
  spdlog::sink_ptr extra;  // guarded by extra_mutex
  spdlog::sink_ptr file;   // guarded by extra_mutex
  std::mutex extra_mutex;
  std::shared_ptr<spdlog::logger> root;
};

LogState& state() {
  static LogState s;
  return s;
}

std::shared_ptr<spdlog::logger> make_logger(const std::string& name) {
  auto logger = std::make_shared<spdlog::logger>(name, state().dist);
  logger->set_level(spdlog::level::debug);
  logger->flush_on(spdlog::level::debug);
  return logger;
}

// The log's line format, "LEVEL:logger:message" with the message's control
// characters escaped, each line ended by LF on every system, so standard error
// and the log file hold the same bytes.
std::unique_ptr<spdlog::formatter> line_formatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\n");
  formatter->add_flag<LevelNameFlag>('*').add_flag<EscapedMessageFlag>('~').set_pattern("%*:%n:%~");
  return formatter;
}

}  // namespace

void configure_logging() {
  auto& s = state();
  std::call_once(s.once, [&s] {
    s.dist = std::make_shared<spdlog::sinks::dist_sink_mt>();
    auto err = std::make_shared<StderrSink>();
    s.dist->add_sink(err);
    s.dist->set_formatter(line_formatter());
    s.root = make_logger("root");
  });
}

spdlog::logger& root_logger() {
  configure_logging();
  return *state().root;
}

std::shared_ptr<spdlog::logger> library_logger(const std::string& name) {
  configure_logging();
  return make_logger(name);
}

namespace {

// Puts `sink` (may be null) in the place of `slot`'s sink among the ones the
// log writes to, with the log's line format. Caller holds extra_mutex.
void replace_sink(spdlog::sink_ptr& slot, spdlog::sink_ptr sink) {
  auto& s = state();
  if (slot) s.dist->remove_sink(slot);
  slot = std::move(sink);
  if (slot) {
    slot->set_formatter(line_formatter());
    s.dist->add_sink(slot);
  }
}

}  // namespace

void set_extra_log_sink(spdlog::sink_ptr sink) {
  configure_logging();
  auto& s = state();
  std::lock_guard lock(s.extra_mutex);
  replace_sink(s.extra, std::move(sink));
}

bool open_log_file(const std::filesystem::path& path, std::size_t max_bytes, std::size_t kept, std::string* why) {
  configure_logging();
  auto& s = state();
  std::string refused;
  std::optional<AppendOnlyFile> opened = AppendOnlyFile::open(path, refused);
  if (!opened) {
    {
      std::lock_guard lock(s.extra_mutex);
      replace_sink(s.file, nullptr);
    }
    s.root->error("{}{}: {}", cLOG_LOG_FILE_FAILED, utf8_string(path), refused);
    if (why) *why = refused;
    return false;
  }
  auto file = std::make_shared<LogFileSink>(std::move(*opened), path, max_bytes, kept);
  std::lock_guard lock(s.extra_mutex);
  replace_sink(s.file, std::move(file));
  return true;
}

void close_log_file() {
  configure_logging();
  auto& s = state();
  std::lock_guard lock(s.extra_mutex);
  replace_sink(s.file, nullptr);
}

std::string log_excerpt(std::string_view text, std::size_t max_chars) {
  // Characters are counted by their first bytes (a byte that is not 10xxxxxx).
  std::size_t chars = 0, cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == max_chars) cut = i;
    ++chars;
  }
  if (chars <= max_chars) return std::string(text);
  return std::string(text.substr(0, cut)) + "... (" + std::to_string(max_chars) + " of " + std::to_string(chars) +
         " characters)";
}

}  // namespace serindo
