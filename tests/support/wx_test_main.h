#pragma once

// main() for in-process GUI tests: starts the toolkit on the display of
// tests/support/with-display with an application object of the given class
// (its OnInit is not run), runs every test on this thread, the GUI thread,
// and shuts the toolkit down. Use once per test binary:
//
//   #include "support/wx_test_main.h"
//   SERINDO_WX_TEST_MAIN(wxApp)
//
// Arguments that GoogleTest does not know are left in serindo::testsupport::args().

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/probes.h"

namespace serindo::testsupport {
inline std::vector<std::string>& args() {
  static std::vector<std::string> rest;
  return rest;
}
}  // namespace serindo::testsupport

#define SERINDO_WX_TEST_MAIN(AppClass)                                              \
  int main(int argc, char** argv) {                                                 \
    ::testing::InitGoogleTest(&argc, argv);                                         \
    for (int i = 1; i < argc; ++i) serindo::testsupport::args().push_back(argv[i]); \
    serindo::platform::prepare_process();                                           \
    wxApp::SetInstance(new AppClass());                                             \
    int wx_argc = 1;                                                                \
    char* wx_argv[] = {argv[0], nullptr};                                           \
    if (!wxEntryStart(wx_argc, wx_argv)) {                                          \
      std::fprintf(stderr, "the toolkit could not start (no display?)\n");          \
      return 1;                                                                     \
    }                                                                               \
    int rc = RUN_ALL_TESTS();                                                       \
    wxEntryCleanup();                                                               \
    return rc;                                                                      \
  }
