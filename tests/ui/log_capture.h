/*
 * Collects log output in memory so that a test can check it afterwards. The constructor runs
 * configure_logging() before it hands its sink to set_extra_log_sink(), and the destructor passes
 * nullptr there. Logging threads append to the sink's list under its mutex, while the test works
 * on copies: lines() copies the list under the same mutex, and at() and contains() search such a
 * copy without holding it.
 */
#pragma once

// Records every log line while it lives, as "LEVEL:message".

#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging.h"

namespace serindo::testsupport {

class LogCapture {
 public:
  LogCapture() : m_sink(std::make_shared<Sink>()) {
    configure_logging();
    set_extra_log_sink(m_sink);
  }
  ~LogCapture() { set_extra_log_sink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(m_sink->lines_mutex);
    return m_sink->lines;
  }
  // Lines of one level ("ERROR", "INFO", "DEBUG"), message only.
  std::vector<std::string> at(const std::string& level) const {
    // With level "ERROR", the entry "ERROR:disk full" matches the prefix "ERROR:" and yields "disk
    // full", cut after 5 + 1 characters.
    std::vector<std::string> out;
    for (const auto& l : lines())
      if (l.rfind(level + ":", 0) == 0) out.push_back(l.substr(level.size() + 1));
    return out;
  }
  bool contains(const std::string& line) const {
    for (const auto& l : lines())
      if (l == line) return true;
    return false;
  }
  void clear() {
    std::lock_guard lock(m_sink->lines_mutex);
    m_sink->lines.clear();
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    mutable std::mutex lines_mutex;  // guards lines; sink_it_ runs on any logging thread
    std::vector<std::string> lines;

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      const char* level = msg.level == spdlog::level::err    ? "ERROR"
                          : msg.level == spdlog::level::info ? "INFO"
                          : msg.level == spdlog::level::warn ? "WARNING"
                                                             : "DEBUG";
      std::lock_guard lock(lines_mutex);
      // The payload is a view that need not end in a zero byte, so its size is passed along.
      lines.push_back(std::string(level) + ":" + std::string(msg.payload.data(), msg.payload.size()));
    }
    void flush_() override {}
  };
  std::shared_ptr<Sink> m_sink;
};

}  // namespace serindo::testsupport
