#pragma once

#include <spdlog/spdlog.h>

#include <memory>
#include <string>

namespace serindo {

// Configures the process-wide log: debug level and above, one line per record
// on standard error, "LEVELNAME:loggername:message" (DEBUG, INFO, WARNING,
// ERROR, CRITICAL). Idempotent; the first use of a logger configures it too.
void configure_logging();

// The program's own logger, named "root". Thread-safe (spdlog's _mt sink).
spdlog::logger& root_logger();

// A logger for a library's records (for example "grpc"), sharing the sink,
// level and format of the root logger.
std::shared_ptr<spdlog::logger> library_logger(const std::string& name);

// Tests may send every record to an extra sink as well (nullptr removes it).
void set_extra_log_sink(spdlog::sink_ptr sink);

}  // namespace serindo

// Short forms for the program's own records.
#define LOG_DEBUG(...) ::serindo::root_logger().debug(__VA_ARGS__)
#define LOG_INFO(...) ::serindo::root_logger().info(__VA_ARGS__)
#define LOG_ERROR(...) ::serindo::root_logger().error(__VA_ARGS__)
