#pragma once

// Which way the program's requests travel, chosen once at start-up: with
// "auth/relay.json" (relay/client/relay_settings.h) through the relay, with
// one channel for the store's calls and the recognition's; without it
// directly, with the two key files, as ever.
//
// Threads: start_relay_mode runs on the main thread at start-up before any
// other thread exists; afterwards the mode is only read, from any thread.
// set_scan_guild runs on the GUI thread (the client guards the guild).

#include <memory>
#include <optional>
#include <string>

#include "base/server_id.h"
#include "relay/client/relay_channel.h"
#include "relay/client/relay_settings.h"

namespace serindo {
class VeDB;
}

namespace serindo::relay {

// The settings under the resource base directory: absent without the file.
// Throws RelaySettingsError for a file that cannot be used.
std::optional<RelaySettings> read_program_relay_settings();

// Relay mode from here on: opens the channel and installs the process-wide
// recognition client (cloud::client()) that asks the relay. Logs the mode.
// Throws RelaySettingsError when the channel cannot be set up.
void start_relay_mode(const RelaySettings& settings, const RelayChannelOptions& options = {});

// True once start_relay_mode has run.
bool in_relay_mode();

// The program's store object: through the relay in relay mode, else the
// direct one with "auth/firebase.json" (throws as VeDB's constructor does).
std::unique_ptr<VeDB> open_ve_db();

// The guild that a starting scan's recognitions are for (relay mode; direct
// mode needs none and ignores it).
void set_scan_guild(const DiscordServerId& server_id, const std::string& approval_code);

}  // namespace serindo::relay
