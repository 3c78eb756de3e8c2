#pragma once

// Keys of the string-keyed records that cross modules, and the store's
// collection, document and field names.

namespace serindo {

// Relative points and regions.
inline constexpr const char* kX = "x";
inline constexpr const char* kY = "y";
inline constexpr const char* kW = "width";
inline constexpr const char* kH = "height";

// The three bosses that can be blessed.
inline constexpr const char* kTiw = "티르";
inline constexpr const char* kThor = "토르";
inline constexpr const char* kOdin = "오딘";

// Chapter entry.
inline constexpr const char* kCHAP_NO = "chapNumber";
inline constexpr const char* kCHAP_NAME = "chapName";
inline constexpr const char* kCHAP_ALIAS = "chapAlias";
inline constexpr const char* kCLICK_POS_S = "clickPosSmall";
inline constexpr const char* kCLICK_POS = "clickPos";
inline constexpr const char* kBOSS_LIST = "bossList";

// Boss mapping. Only kBOSS_NAME is read; the others pass through unread.
inline constexpr const char* kBOSS_NAME = "bossName";
inline constexpr const char* kBRIEFING_BOSS = "briefingBoss";
inline constexpr const char* kBOSS_LEVEL = "bossLevel";
inline constexpr const char* kBOSS_ORDER = "bossOrder";
inline constexpr const char* kBOSS_ALIAS = "bossAlias";
inline constexpr const char* kINTERVAL = "interval";

// Boss-time record.
inline constexpr const char* kFM_DATETIME = "fmDateTime";
inline constexpr const char* kFM_DATETIME_TO = "fmDateTimeTo";
inline constexpr const char* kERROR_MARGIN = "errorMargin";
inline constexpr const char* kBOSS_BLESSED = "blessed";

// Store collections, documents and fields.
inline constexpr const char* kCOL_ODINDATA = "OdinData";
inline constexpr const char* kCOL_ODINGUILD2 = "OdinGuild2";
inline constexpr const char* kCOL_BOSSTIME = "BossTime";
inline constexpr const char* kCOL_ODINVERIONCONTROL = "OdinVersionControl";
inline constexpr const char* kDOC_ODIN_CHAPTER_BOSS = "OdinChapterBoss";
inline constexpr const char* kFLD_CHAP_BOSS_LIST = "chapBossList";
inline constexpr const char* kFLD_APPROVAL_CODE = "approvalCode";
// Guild-document fields that the bot maintains; this program never touches them.
inline constexpr const char* kFLD_SERVER_NAME = "serverName";
inline constexpr const char* kFLD_GUILD_NAME = "guildName";
inline constexpr const char* kFLD_CHANNEL_ID = "channelId";
inline constexpr const char* kFLD_BOSS_TIME = "bossTime";
inline constexpr const char* kFLD_ALARM_TIMERS = "alarmTimers";
inline constexpr const char* kFLD_ALARM_ON_OFF = "alarmOnOff";

// User settings file.
inline constexpr const char* kUS_BOTAM_PASS = "botam_pass";
inline constexpr const char* kUS_MAX_CHARAC_CHAP = "max_character_chapter";
inline constexpr const char* kUS_SEND_TO_WS = "send_to_dico_bot";
inline constexpr const char* kUS_DISCORD_SERVER_ID = "discord_server_id";

}  // namespace serindo
