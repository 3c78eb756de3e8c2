/*
 * Builds the text for a start-up problem and shows it in a box. Both report functions end in
 * show_box, which prefers an installed hook and otherwise uses the Windows message box. A failed
 * start is also logged here, while a log file failure is only shown. Neither function ends the
 * process; that is left to the caller.
 */
#include "app/startup_failure.h"

#include <utility>

#include "base/logging.h"
#include "shared/const_data.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/win32/win32_text.h"
#endif

namespace serindo {
namespace {

// The static is built on first use, and returning a reference lets set_startup_box_hook replace
// the hook that show_box reads.
StartupBoxHook& box_hook() {
  static StartupBoxHook hook;
  return hook;
}

// A relative resource name as the user finds it in the folder: "auth\..." on Windows.
std::string shown_file(std::string_view relative) {
  std::string shown(relative);
#ifdef _WIN32
  for (char& c : shown)
    if (c == '/') c = '\\';
#endif
  return shown;
}

void show_box(const std::string& title, const std::string& text, bool error) {
  if (box_hook()) {
    box_hook()(title, text, error);
    return;
  }
#ifdef _WIN32
  // No owner window exists yet; MB_SETFOREGROUND brings the box in front of
  // whatever the user had open while the UAC prompt was up.
  const UINT style = MB_OK | MB_SETFOREGROUND | (error ? MB_ICONERROR : MB_ICONWARNING);
  const std::wstring wide_text = platform::win32::to_wide(text);
  const std::wstring wide_title = platform::win32::to_wide(title);
  if (::MessageBoxW(nullptr, wide_text.c_str(), wide_title.c_str(), style) == 0)
    LOG_ERROR("the message box could not be shown (error {})", ::GetLastError());
#else
  (void)title;
  (void)text;
  (void)error;
#endif
}

}  // namespace

std::string startup_failure_text(const StartupFailure& failure) {
  // For kKeyFile with "auth/cloudvision.json", the first line ends in "auth\cloudvision.json" on
  // Windows, followed by the cause and the help. kOther leaves the switch for a text without file
  // or help.
  switch (failure.kind) {
    case StartupFailure::Kind::kKeyFile:
      return cMSG_STARTUP_KEY_FILE_FAILED + shown_file(failure.file) + "\n" + failure.cause + "\n" +
             cMSG_STARTUP_KEY_FILE_HELP;
    case StartupFailure::Kind::kRelayFile:
      return cMSG_STARTUP_RELAY_FILE_FAILED + shown_file(failure.file) + "\n" + failure.cause + "\n" +
             cMSG_STARTUP_RELAY_FILE_HELP;
    case StartupFailure::Kind::kImageFile:
      return cMSG_STARTUP_IMAGE_FILE_FAILED + shown_file(failure.file) + "\n" + failure.cause + "\n" +
             cMSG_STARTUP_IMAGE_FILE_HELP;
    case StartupFailure::Kind::kOther:
      break;
  }
  return std::string(cMSG_STARTUP_FAILED) + "\n" + failure.cause;
}

void report_startup_failure(const StartupFailure& failure) {
  // Logged first because the message box blocks until the user closes it.
  LOG_ERROR("{}", failure.cause);
  show_box(cERROR_TITLE, startup_failure_text(failure), true);
}

std::string log_file_failure_text(std::string_view file, std::string_view why) {
  return cMSG_LOG_FILE_FAILED + std::string(file) + "\n" + std::string(why) + "\n" + cMSG_LOG_FILE_HELP;
}

void report_log_file_failure(std::string_view file, std::string_view why) {
  show_box(cWARNING_TITLE, log_file_failure_text(file, why), false);
}

void set_startup_box_hook(StartupBoxHook hook) { box_hook() = std::move(hook); }

}  // namespace serindo
