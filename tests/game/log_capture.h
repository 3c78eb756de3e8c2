/*
 * Records the text of log messages in memory for the lifetime of one object, by installing its own
 * sink as the extra log sink. The destructor uninstalls it by setting null, so two overlapping
 * captures would disturb each other: the later one replaces the earlier, and whichever ends first
 * removes the sink.
 */
#pragma once

// Collects the messages of every log record while it lives.

#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging.h"

namespace serindo::testing {

class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<Sink>()) { set_extra_log_sink(sink_); }
  ~LogCapture() { set_extra_log_sink(nullptr); }
  std::vector<std::string> lines() const {
    std::lock_guard lock(sink_->lines_mutex);
    return sink_->lines;
  }

 private:
  struct Sink final : spdlog::sinks::base_sink<std::mutex> {
    void sink_it_(const spdlog::details::log_msg& msg) override {
      // The base class already holds its own mutex here, but lines() does not take that one, so
      // the list needs this second lock.
      std::lock_guard lock(lines_mutex);
      lines.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}
    mutable std::mutex lines_mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Sink> sink_;
};

}  // namespace serindo::testing
