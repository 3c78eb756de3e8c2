#pragma once

#include <spdlog/spdlog.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace serindo {

// Configures the process-wide log: debug level and above, one line per record
// on standard error, "LEVELNAME:loggername:message" (DEBUG, INFO, WARNING,
// ERROR, CRITICAL). Idempotent; the first use of a logger configures it too.
void configure_logging();

// The program's own logger, named "root". Threads: any thread (spdlog's _mt
// sink guards itself).
spdlog::logger& root_logger();

// A logger for a library's records (for example "grpc"), sharing the sink,
// level and format of the root logger.
std::shared_ptr<spdlog::logger> library_logger(const std::string& name);

// Tests may send every record to an extra sink as well (nullptr removes it).
void set_extra_log_sink(spdlog::sink_ptr sink);

// Sends every record to the file at `path` as well, in the same lines, so a
// user without a console can pass the log on. Records are added to what the
// file holds. When a record would take it past max_bytes, the file becomes
// "<stem>.1<ext>" (an older "<stem>.1<ext>" becomes "<stem>.2<ext>", and so
// on) and a new one is begun; more than `kept` old files are removed. When
// the file cannot be opened, an error record says so and the log goes on
// without it; false is returned, and `why` (when given) receives the reason.
// A second call replaces the first file.
inline constexpr std::size_t kLogFileMaxBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kLogFilesKept = 2;
bool open_log_file(const std::filesystem::path& path, std::size_t max_bytes = kLogFileMaxBytes,
                   std::size_t kept = kLogFilesKept, std::string* why = nullptr);
// Stops writing to the file of open_log_file (tests).
void close_log_file();

// A text from outside (a recognised text, a service's words) as a log line
// holds it: whole when it has at most max_chars characters, else its first
// max_chars characters followed by "... (<max_chars> of <all> characters)".
// Never cuts a UTF-8 sequence in two.
inline constexpr std::size_t kLogTextMaxChars = 200;
std::string log_excerpt(std::string_view text, std::size_t max_chars = kLogTextMaxChars);

}  // namespace serindo

// Short forms for the program's own records.
#define LOG_DEBUG(...) ::serindo::root_logger().debug(__VA_ARGS__)
#define LOG_INFO(...) ::serindo::root_logger().info(__VA_ARGS__)
#define LOG_ERROR(...) ::serindo::root_logger().error(__VA_ARGS__)
