#pragma once

// Where a guild's documents lie, relative to the database's documents: the
// guild document "OdinGuild2/<id>" and its boss-time documents
// "OdinGuild2/<id>/BossTime/<bossName>". The id is the guild document's id
// (the decimal text of the server ID's number), the same for every read and
// write of a guild.
//
// Threads: any thread; no state.

#include <optional>
#include <string>
#include <string_view>

#include "base/server_id.h"

namespace serindo::store {

// The guild document's path, or with boss_name the path of that boss's
// document in the guild's "BossTime". The boss name goes in verbatim; the
// caller checks it is a valid document id (names.h).
std::string guild_path(const DiscordServerId& server, std::optional<std::string_view> boss_name = std::nullopt);

}  // namespace serindo::store
