#pragma once

// A message for the user, as the main window's services hand it back: which
// kind of box and its text. Free of the toolkit.
//
// Threads: any thread; a plain value; only show() (ui/modal.h) puts it on the
// screen, on the GUI thread.

#include <string>
#include <utility>

namespace serindo {

struct Message {
  enum class Kind {
    kNotice,  // titled "알림", information icon
    kError,   // titled "오류", error icon
  };
  Kind kind = Kind::kNotice;
  std::string text;

  bool operator==(const Message&) const = default;
};

inline Message notice_message(std::string text) { return {Message::Kind::kNotice, std::move(text)}; }
inline Message error_message(std::string text) { return {Message::Kind::kError, std::move(text)}; }

// A message's text with the failure's cause as its second line (none when the
// cause is empty), as every box that reports a failure shows it.
inline std::string with_cause(std::string text, const std::string& cause) {
  if (!cause.empty()) text += "\n" + cause;
  return text;
}

}  // namespace serindo
