// The entry point: the text-recognition client first, then logging, then the
// application object and its main loop.
#include <wx/app.h>

#include <cstdio>
#include <exception>

#include "app/recognition_client.h"
#include "app/toolkit_log.h"
#include "app/ve_app.h"
#include "base/logging.h"
#include "platform/probes.h"
#include "shared/const_data.h"

wxIMPLEMENT_APP_NO_MAIN(serindo::VeApp);

int main(int /*argc*/, char** argv) {
  serindo::platform::prepare_process();
  try {
    serindo::create_recognition_client();
  } catch (const std::exception& e) {
    // One line, no window: the message names the file and the fault only.
    std::fprintf(stderr, "serindo-ocr: %s\n", e.what());
    return 1;
  }
  serindo::configure_logging();
  serindo::open_log_file(serindo::cLOG_FILE_NAME);
  serindo::route_toolkit_log();
  // The program takes no command-line arguments: the toolkit sees only the
  // program's name.
  int wx_argc = 1;
  char* wx_argv[] = {argv[0], nullptr};
  return wxEntry(wx_argc, wx_argv);
}
