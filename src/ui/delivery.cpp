/*
 * Carries one scan's records to the store or to the clipboard and turns each outcome into a
 * message for the user. The store way stops at the first refusal: the ID's form, the guild check,
 * then either a first delivery or, when a scan time is given, a resend. Both writes bring back a
 * guild verdict of their own, so a result that is ok may still have written nothing. The clipboard
 * way reorders the caller's list while it builds the text.
 */
#include "ui/delivery.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/window.h>

#include <optional>
#include <utility>

#include "base/logging.h"
#include "base/server_id.h"
#include "platform/clipboard.h"
#include "recognition/local_datetime.h"
#include "shared/const_data.h"
#include "store/ve_db.h"
#include "ui/botam_timetable_text.h"
#include "ui/guild_access.h"

namespace serindo {

// With 3 written and 2 left, both lines appear; with 0 and 2, only the line about those left,
// without a leading line feed; with 0 and 0, the sent line, so the text is never blank for want of
// a count.
Message resent_message(const ResendOutcome& outcome) {
  std::string text;
  if (outcome.written > 0 || outcome.left_newer == 0) text = cMSG_SENT_TO_DISCORD_BOT;
  if (outcome.left_newer > 0) {
    if (!text.empty()) text += "\n";
    text += cMSG_RESEND_LEFT_NEWER_PREFIX + std::to_string(outcome.left_newer) + cMSG_RESEND_LEFT_NEWER_SUFFIX;
  }
  return notice_message(std::move(text));
}

StoreDelivery deliver_to_store(VeDB& db, const std::string& server_id_text, const std::string& approval_code,
                               const std::vector<BotamRecord>& botam_list,
                               std::optional<std::chrono::system_clock::time_point> resend_of_scan) {
  const std::optional<DiscordServerId> server_id = DiscordServerId::from_text(server_id_text);
  if (!server_id) return {.message = notice_message(cMSG_INVALID_DISCORD_SERVER_ID)};
  const GuildCheck check = check_guild_access(db, *server_id, approval_code);
  // check_guild_access reports every store failure as kStoreUnreachable, so here the records stay
  // worth resending after a failed check too, while the writes below ask is_unreachable() of their
  // own result.
  if (auto refusal = guild_access_refusal(check))
    return {.message = *refusal, .worth_resending = check.access == GuildAccess::kStoreUnreachable};
  if (resend_of_scan) {
    const StoreResult<GuardedWrite> resent =
        db.resend_boss_time(*server_id, approval_code, botam_list, *resend_of_scan);
    // Must come before the plain success test: a refused write is ok as a request and would
    // otherwise be reported as sent. The dereference relies on guild_check_of granting access for
    // kOk alone.
    if (resent.ok() && !resent->verdict.ok()) return {.message = *guild_access_refusal(guild_check_of(resent->verdict))};
    // Counts as sent even when every boss was left for a newer reading.
    if (resent) return {.message = resent_message(resent->outcome), .sent = true};
    return {.message = error_message(with_cause(cMSG_SEND_TO_DISCORD_BOT_FAILED, resent.error())),
            .worth_resending = resent.is_unreachable()};
  }
  const StoreResult<GuardedWrite> written = db.deliver_boss_time(*server_id, approval_code, botam_list);
  if (written.ok() && !written->verdict.ok()) {
    // The relay checks the code again with the write, and refused it there
    // (the code changed, or too many wrong ones since): nothing was written.
    return {.message = *guild_access_refusal(guild_check_of(written->verdict))};
  }
  if (written) return {.message = notice_message(cMSG_SENT_TO_DISCORD_BOT), .sent = true};
  // The batch is all or nothing: nothing reached the guild's area.
  return {.message = error_message(with_cause(cMSG_SEND_TO_DISCORD_BOT_FAILED, written.error())),
          .worth_resending = written.is_unreachable()};
}

Message deliver_to_clipboard(std::vector<BotamRecord>& botam_list) {
  if (copy_boss_time_string_to_clipboard(botam_list)) return notice_message(cMSG_BOSSTIME_COPIED_TO_CLIPBOARD);
  return error_message(cMSG_BOSSTIME_COPY_TO_CLIPBOARD_FAILED);
}

bool copy_boss_time_string_to_clipboard(std::vector<BotamRecord>& botam_list) {
  const std::string text = botam_timetable_text(botam_list, local_now());
  // Success without touching the clipboard, so deliver_to_clipboard gives its copied notice for an
  // empty list as well.
  if (botam_list.empty()) return true;
#ifdef __WXMSW__
  // The system's clipboard calls, so that a clipboard another program holds
  // for a moment is waited for (about a second) instead of failing the copy.
  // The text stays on the clipboard after the program has ended.
  wxWindow* owner = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
  const platform::ClipboardWrite written =
      platform::set_clipboard_text(text, owner ? reinterpret_cast<std::uintptr_t>(owner->GetHWND()) : 0);
  // A problem may be reported although the copy succeeded; it is logged, and the result still
  // follows written.ok.
  if (!written.ok)
    LOG_ERROR("{}: {}", cMSG_BOSSTIME_COPY_TO_CLIPBOARD_FAILED, written.problem);
  else if (!written.problem.empty())
    LOG_ERROR("{}", written.problem);
  if (written.ok && written.tries > 1) LOG_DEBUG("the clipboard was opened at try {}", written.tries);
  return written.ok;
#else
  wxClipboard* clipboard = wxTheClipboard;
  if (!clipboard->Open()) {
    LOG_ERROR("{}", cMSG_BOSSTIME_COPY_TO_CLIPBOARD_FAILED);
    return false;
  }
  // The clipboard takes ownership of the data object, so it is not deleted here. Close follows
  // whether or not SetData succeeded, as an open clipboard would stay blocked for other programs.
  const bool done = clipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
  clipboard->Close();
  if (!done) LOG_ERROR("{}", cMSG_BOSSTIME_COPY_TO_CLIPBOARD_FAILED);
  return done;
#endif
}

}  // namespace serindo
