#include "app/toolkit_log.h"

#include <wx/log.h>

#include "base/logging.h"

namespace serindo {
namespace {

// The raw record, without wx's time stamp and level prefix. wx calls it on the thread that logged; the spdlog logger is
// thread-safe, and the logger pointer is set once before any thread starts.
class ToolkitLog final : public wxLog {
 public:
  ToolkitLog() : logger_(library_logger("wx")) {}

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
    std::string text(msg.utf8_str());
    switch (level) {
      case wxLOG_FatalError:
      case wxLOG_Error:
        logger_->error(text);
        break;
      case wxLOG_Warning:
        logger_->warn(text);
        break;
      case wxLOG_Message:
      case wxLOG_Status:
        logger_->info(text);
        break;
      default:  // wxLOG_Info (verbose), wxLOG_Debug, wxLOG_Trace
        logger_->debug(text);
        break;
    }
  }

 private:
  std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace

void route_toolkit_log() {
  delete wxLog::SetActiveTarget(new ToolkitLog);
  wxLog::SetLogLevel(wxLOG_Debug);
  wxLog::SetVerbose(true);
}

}  // namespace serindo
