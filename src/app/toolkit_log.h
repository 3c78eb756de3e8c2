#pragma once

// wxWidgets' own log records (wxLogError, wxLogDebug, ...) go to the
// process-wide log as the logger "wx", in the same format and at the same
// level as the program's records, instead of into toolkit message boxes.

namespace serindo {

// Installs the bridge as wx's active log target. Call once, on the main
// thread, after configure_logging and before the toolkit starts.
void route_toolkit_log();

}  // namespace serindo
