// The entry point: the log first (so that whatever ends the start is in the
// log file too), then relay mode or the text-recognition client, and the
// clock icon templates, then the application object and its main loop. A failure before
// the main window is told by report_startup_failure: a log record, and on
// Windows an error box.
#include <wx/app.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "app/clock_icon_check.h"
#include "app/recognition_client.h"
#include "app/single_instance.h"
#include "app/startup_failure.h"
#include "app/toolkit_log.h"
#include "app/ve_app.h"
#include "base/logging.h"
#include "base/utf8_path.h"
#include "cloud/service_account.h"
#include "platform/desktop.h"
#include "platform/environment.h"
#include "platform/probes.h"
#include "relay/client/relay_mode.h"
#include "shared/const_data.h"

wxIMPLEMENT_APP_NO_MAIN(serindo::VeApp);

namespace {

// gRPC resolves host names with c-ares by default, which fails on some
// Windows machines (DNS servers it cannot find, hosts-file entries it does
// not see); the system's own resolver (getaddrinfo) is what every other
// program there uses. gRPC reads the choice when it starts, from the
// process's environment block (GetEnvironmentVariable), so it is made there
// (platform/environment.h), before anything can start gRPC; a choice already
// in the environment stays.
void prefer_native_dns_resolver() {
#ifdef _WIN32
  serindo::platform::set_environment_default("GRPC_DNS_RESOLVER", "native");
#endif
}

// The log file in the working folder. When it cannot be opened the program
// goes on with standard error alone, and says so where the user can see it.
void open_log() {
  std::string why;
  if (serindo::open_log_file(serindo::cLOG_FILE_NAME, serindo::kLogFileMaxBytes, serindo::kLogFilesKept, &why)) return;
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(serindo::cLOG_FILE_NAME, ec);
  serindo::report_log_file_failure(ec ? serindo::cLOG_FILE_NAME : serindo::utf8_string(full), why);
}

}  // namespace

int main(int /*argc*/, char** argv) {
  using serindo::StartupFailure;
  serindo::platform::prepare_process();
  prefer_native_dns_resolver();
  serindo::configure_logging();
  // Before the log file: a second program in this folder only brings the
  // first one forward, and must not touch its log.
  bool another_runs = false;
  const auto folder_lock = serindo::claim_working_folder(serindo::platform::desktop(), another_runs);
  if (another_runs) return 0;
  open_log();
  serindo::route_toolkit_log();
  try {
    // auth/relay.json: every request through the deployment's relay, and no
    // key file is read. Without it, the recognition key as ever.
    if (auto relay = serindo::relay::read_program_relay_settings())
      serindo::relay::start_relay_mode(*relay);
    else
      serindo::create_recognition_client();
  } catch (const serindo::relay::RelaySettingsError& e) {
    serindo::report_startup_failure({StartupFailure::Kind::kRelayFile, serindo::relay::kRelaySettingsFile, e.what()});
    return 1;
  } catch (const serindo::cloud::CredentialsError& e) {
    serindo::report_startup_failure({StartupFailure::Kind::kKeyFile, "auth/cloudvision.json", e.what()});
    return 1;
  } catch (const std::exception& e) {
    serindo::report_startup_failure({StartupFailure::Kind::kOther, "", e.what()});
    return 1;
  }
  if (auto failure = serindo::check_clock_icon_templates()) {
    serindo::report_startup_failure(*failure);
    return 1;
  }
  // The program takes no command-line arguments: the toolkit sees only the
  // program's name.
  int wx_argc = 1;
  char* wx_argv[] = {argv[0], nullptr};
  return wxEntry(wx_argc, wx_argv);
}
