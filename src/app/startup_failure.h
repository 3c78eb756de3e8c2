#pragma once

// What ends the start before the main window shows, told where the user can
// see it: one ERROR record in the log (standard error and the log file) on
// every system, and on Windows, where a window program has no console and its
// standard error reaches nobody, a message box besides. The same for a log
// file that cannot be opened, which does not end the start.
//
// Threads: the main thread only, before the toolkit starts (main) and inside
// the init hook.

#include <functional>
#include <string>
#include <string_view>

namespace serindo {

// The resource file whose fault ended the start, and what kind of file it is:
// the kind says what the user can do about it.
struct StartupFailure {
  enum class Kind {
    kKeyFile,    // a service-account key under "auth": the zip's auth\README.txt tells where it comes from
    kRelayFile,  // "auth/relay.json", the relay's address: from whoever runs the deployment
    kImageFile,  // a clock icon template under "images": it comes with the zip
    kOther,      // anything else (an unusable emulator address, a store that cannot be set up)
  };
  Kind kind = Kind::kOther;
  // Relative to the resource base directory, with forward slashes
  // ("auth/cloudvision.json"); empty for kOther.
  std::string file;
  // The error's own text (names the file and the fault, never key material).
  std::string cause;
};

// The error box's text: the headline naming the file (in the system's
// separators), the cause on the second line, and what to do on the third.
std::string startup_failure_text(const StartupFailure& failure);

// Logs the cause as an ERROR record, then shows the error box titled "오류"
// (Windows; elsewhere standard error is the user's). The caller then ends the
// start.
void report_startup_failure(const StartupFailure& failure);

// The log file's text for a warning box: which file, why, and that the
// program goes on without it.
std::string log_file_failure_text(std::string_view file, std::string_view why);

// The log file could not be opened (open_log_file has logged why): the
// program goes on, logging to standard error only, and on Windows, where that
// reaches nobody, says so in a warning box titled "경고".
void report_log_file_failure(std::string_view file, std::string_view why);

// How a box is put on the screen: title, text and whether it is an error (else a warning).
// Tests install a recorder; an empty function restores the real one, which shows a system message
// box on Windows and nothing elsewhere.
using StartupBoxHook = std::function<void(const std::string& title, const std::string& text, bool error)>;
void set_startup_box_hook(StartupBoxHook hook);

}  // namespace serindo
