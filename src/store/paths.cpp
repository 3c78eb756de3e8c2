/*
 * Joins the guild collection, the guild's document id and, when given, the boss-time collection
 * and boss name with slashes.
 */
#include "store/paths.h"

#include "shared/const_key.h"

namespace serindo::store {

std::string guild_path(const DiscordServerId& server, std::optional<std::string_view> boss_name) {
  std::string path = std::string(kCOL_ODINGUILD2) + "/" + server.document_id();
  if (boss_name) path += std::string("/") + kCOL_BOSSTIME + "/" + std::string(*boss_name);
  return path;
}

}  // namespace serindo::store
