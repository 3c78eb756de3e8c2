#pragma once

// Records every log record while it lives (the program's log and gRPC's),
// for a test to read back: as "LEVEL:message" lines, as messages, by level,
// or whole (level, logger, message).

#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging.h"

namespace serindo::testsupport {

class LogCapture {
 public:
  struct Record {
    spdlog::level::level_enum level;
    std::string logger;  // "root" for the program's own records
    std::string message;
  };

  LogCapture() : m_sink(std::make_shared<Sink>()) {
    configure_logging();
    set_extra_log_sink(m_sink);
  }
  ~LogCapture() { set_extra_log_sink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Record> records() const {
    std::lock_guard lock(m_sink->records_mutex);
    return m_sink->records;
  }
  // The program's own records (logger "root").
  std::vector<Record> root_records() const {
    std::vector<Record> out;
    for (auto& r : records())
      if (r.logger == "root") out.push_back(r);
    return out;
  }
  // Every record as "LEVEL:message".
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& r : records()) out.push_back(level_name(r.level) + ":" + r.message);
    return out;
  }
  // Every record's message, whatever its level.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& r : records()) out.push_back(r.message);
    return out;
  }
  // Messages of one level ("ERROR", "WARNING", "INFO", "DEBUG").
  std::vector<std::string> at(const std::string& level) const {
    std::vector<std::string> out;
    for (const auto& r : records())
      if (level_name(r.level) == level) out.push_back(r.message);
    return out;
  }
  bool contains(const std::string& line) const {
    for (const auto& l : lines())
      if (l == line) return true;
    return false;
  }
  void clear() {
    std::lock_guard lock(m_sink->records_mutex);
    m_sink->records.clear();
  }

 private:
  static std::string level_name(spdlog::level::level_enum level) {
    return level == spdlog::level::err    ? "ERROR"
           : level == spdlog::level::info ? "INFO"
           : level == spdlog::level::warn ? "WARNING"
                                          : "DEBUG";
  }

  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    mutable std::mutex records_mutex;  // guards records; sink_it_ runs on any logging thread
    std::vector<Record> records;

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(records_mutex);
      records.push_back({msg.level, std::string(msg.logger_name.begin(), msg.logger_name.end()),
                         std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
  };
  std::shared_ptr<Sink> m_sink;
};

}  // namespace serindo::testsupport
