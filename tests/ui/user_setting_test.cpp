// The settings file: its exact bytes, the load steps with their repairs and
// saves, and the safe replacement on disk.
#include "ui/user_setting.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/safe_file.h"
#include "shared/const_key.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

using namespace serindo;
namespace fs = std::filesystem;

namespace {

// Tests the settings file in a real temporary folder: the exact text written, the repair of
// missing and wrong values, the copy kept before a file is replaced, and what the log and the user
// are told. A test puts a file in place and calls the fixture's load(), which repairs m_setting in
// memory and, through its save callback, writes the file and records the result in m_saves.
// m_report and m_log then hold what that load reported. Some tests drive UserSettingPersistence
// instead, which does its own loading and saving and hands out a notice for the user.
const std::string kDefaultFile =
    "{\n"
    "    \"botam_pass\": [\n"
    "        true,\n"
    "        false,\n"
    "        false,\n"
    "        false,\n"
    "        false,\n"
    "        false,\n"
    "        true,\n"
    "        true,\n"
    "        false\n"
    "    ],\n"
    "    \"max_character_chapter\": 6,\n"
    "    \"send_to_dico_bot\": true,\n"
    "    \"discord_server_id\": 0\n"
    "}";

class UserSettingFile : public ::testing::Test {
 protected:
  void SetUp() override { m_path = m_dir / cUSER_SETTING_FILE_NAME; }
  void TearDown() override {
    // A test may have taken the folder's rights away; the removal needs them.
    std::error_code ec;
    // TearDown runs before the fixture's members are destroyed, so the rights are back by the time
    // m_tmp goes. With ec a failure here does not throw.
    fs::permissions(m_dir, fs::perms::owner_all, ec);
  }

  void put(const std::string& content) {
    // Binary mode, so that "\r\n", zero bytes and bytes that are not UTF-8 reach the disk
    // unchanged. Opening truncates an existing file, and the stream is closed on return, before a
    // load reads it.
    std::ofstream out(m_path, std::ios::binary);
    out << content;
  }
  std::string content() const { return read_file(m_path); }
  static std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Loads the way the main window does, recording the file after every save.
  UserSettingValues load() {
    // Only the saves start afresh here. The log goes on collecting, so a test that counts errors
    // over several loads has to clear m_log itself.
    m_saves.clear();
    return load_and_repair_user_setting(
        m_path, m_setting,
        [this] {
          write_user_setting_file(m_path, m_setting);
          // Recorded whether or not the write succeeded, so the size of m_saves counts attempts to
          // save, and each entry is what the file held after one.
          m_saves.push_back(content());
        },
        &m_report);
  }

  // The keys in the order the mapping holds them. Tests use it to show that a repaired value stays
  // in its place and that a missing key is added at the end.
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (auto& [k, v] : m_setting.items()) out.push_back(k);
    return out;
  }

  // Must stay declared before m_dir, which is initialised from it. Members are destroyed in
  // reverse order, so m_tmp also goes last.
  testsupport::TempDir m_tmp{"user_setting_test"};
  const fs::path m_dir = m_tmp.path();
  fs::path m_path;
  Value m_setting;
  std::vector<std::string> m_saves;
  UserSettingLoadReport m_report;
  testsupport::LogCapture m_log;
};

// While it lives, no file of this process grows past `bytes`: a write beyond
// fails with EFBIG, as on a full disk, also for root (whom permissions do not
// stop).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    // Ignored before the limit is set: by default SIGXFSZ ends the process, and only when it is
    // ignored does the write return with EFBIG.
    m_old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    // Only the soft limit is lowered. The hard limit stays, because a process without privileges
    // could not raise it again in the destructor.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The reverse of the constructor: the limit goes first, so no write can meet it while the
    // signal has its old handler back.
    setrlimit(RLIMIT_FSIZE, &m_old);
    signal(SIGXFSZ, m_old_handler);
  }

 private:
  rlimit m_old{};
  void (*m_old_handler)(int) = nullptr;
};

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The order in which the defaults are written, for comparing with keys().
const std::vector<std::string> kFourKeys = {kUS_BOTAM_PASS, kUS_MAX_CHARAC_CHAP, kUS_SEND_TO_WS, kUS_DISCORD_SERVER_ID};

}  // namespace

TEST(UserSettingFormat, DefaultsAreTheSixteenLines) {
  EXPECT_EQ(format_user_setting(default_user_setting(), "\n"), kDefaultFile);
  std::string crlf;
  for (char c : kDefaultFile) crlf += (c == '\n') ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(format_user_setting(default_user_setting(), "\r\n"), crlf);
  // Without a line end given, kUserSettingEol decides. The tests below compare written files with
  // kDefaultFile, which is the "\n" form.
  EXPECT_EQ(format_user_setting(default_user_setting()), kUserSettingEol == "\n" ? kDefaultFile : crlf);
}

TEST(UserSettingFormat, EscapesNonAsciiAndKeepsLineBreaksInsideTexts) {
  Value v = Value::object();
  v["이름"] = "a\nb";
  EXPECT_EQ(format_user_setting(v, "\r\n"), "{\r\n    \"\\uc774\\ub984\": \"a\\nb\"\r\n}");
}

TEST_F(UserSettingFile, NoFileWritesTheDefaultsOnceWithoutALogLine) {
  auto values = load();
  // A missing file gives one write with all four keys at once, unlike a file that only lacks some
  // keys, which is written again for each key added.
  EXPECT_EQ(m_saves, std::vector<std::string>{kDefaultFile});
  EXPECT_EQ(content(), kDefaultFile);
  EXPECT_TRUE(m_log.at("ERROR").empty());
  EXPECT_EQ(values.botam_pass, cDEFAULT_BOTAM_PASS);
  EXPECT_EQ(values.max_charac_chap, 6);
  EXPECT_TRUE(values.send_to_dico_bot);
  EXPECT_EQ(values.discord_server_id, 0u);
}

TEST_F(UserSettingFile, ACompleteFileIsUsedAsItIsAndNotWritten) {
  // The line ends, the key order, the list on one line and the final line break all differ from
  // what the program would write, so unchanged bytes prove that it wrote nothing.
  const std::string file =
      "{\r\n    \"discord_server_id\": 123456789012345678,\r\n    \"botam_pass\": [true, true, true, true, true, true, "
      "true, true, true],\r\n    \"send_to_dico_bot\": false,\r\n    \"max_character_chapter\": 0\r\n}\r\n";
  put(file);
  auto values = load();
  EXPECT_TRUE(m_saves.empty());
  EXPECT_EQ(content(), file);
  EXPECT_EQ(values.botam_pass, (std::array<bool, 9>{true, true, true, true, true, true, true, true, true}));
  EXPECT_EQ(values.max_charac_chap, 0);
  EXPECT_FALSE(values.send_to_dico_bot);
  // The ID is beyond 2^53, so a detour through a double would show: it would come back as
  // 123456789012345680.
  EXPECT_EQ(values.discord_server_id, 123456789012345678u);
  EXPECT_EQ(keys(),
            (std::vector<std::string>{kUS_DISCORD_SERVER_ID, kUS_BOTAM_PASS, kUS_SEND_TO_WS, kUS_MAX_CHARAC_CHAP}));
}

TEST_F(UserSettingFile, APassListOfEightIsReplacedInItsPlaceByTheDefaults) {
  // The eight values are all false while the defaults begin with true, so a list that was merely
  // filled up to nine would not pass for the defaults.
  put(R"({"max_character_chapter": 3, "botam_pass": [false, false, false, false, false, false, false, false],
          "send_to_dico_bot": true, "discord_server_id": 0})");
  auto values = load();
  ASSERT_EQ(m_saves.size(), 1u);
  EXPECT_EQ(values.botam_pass, cDEFAULT_BOTAM_PASS);
  EXPECT_EQ(values.max_charac_chap, 3);
  // The pass list is still second: the repair assigns to the existing key instead of removing it
  // and adding it again.
  EXPECT_EQ(keys(),
            (std::vector<std::string>{kUS_MAX_CHARAC_CHAP, kUS_BOTAM_PASS, kUS_SEND_TO_WS, kUS_DISCORD_SERVER_ID}));
  EXPECT_EQ(Value::parse(content())[kUS_BOTAM_PASS], default_user_setting()[kUS_BOTAM_PASS]);
  EXPECT_EQ(m_log.at("ERROR"), std::vector<std::string>{std::string(cLOG_USER_SETTING_INVALID_VALUE) + kUS_BOTAM_PASS +
                                                        cLOG_USER_SETTING_VALUE_KEPT_AS + "user_setting.json.bak"});
}

TEST_F(UserSettingFile, OnlyThePassListGivesThreeWritesInKeyOrder) {
  put(R"({"botam_pass": [false, true, false, true, false, true, false, true, true]})");
  auto values = load();
  // The file starts with one key and is saved after each one added, so the three saves hold two,
  // three and four keys.
  ASSERT_EQ(m_saves.size(), 3u);
  EXPECT_EQ(Value::parse(m_saves[0]).size(), 2u);
  EXPECT_TRUE(Value::parse(m_saves[0]).contains(kUS_MAX_CHARAC_CHAP));
  EXPECT_EQ(Value::parse(m_saves[1]).size(), 3u);
  EXPECT_TRUE(Value::parse(m_saves[1]).contains(kUS_SEND_TO_WS));
  EXPECT_EQ(keys(), kFourKeys);
  EXPECT_EQ(content(),
            "{\n    \"botam_pass\": [\n        false,\n        true,\n        false,\n        true,\n        false,\n"
            "        true,\n        false,\n        true,\n        true\n    ],\n    \"max_character_chapter\": 6,\n"
            "    \"send_to_dico_bot\": true,\n    \"discord_server_id\": 0\n}");
  EXPECT_EQ(values.botam_pass, (std::array<bool, 9>{false, true, false, true, false, true, false, true, true}));
}

TEST_F(UserSettingFile, UnknownKeysSurviveLoadingAndLaterSaves) {
  // The four known keys are mixed with others, one of them a nested mapping and one a list with an
  // integer, a fraction and null, so both place and type have to survive.
  put(R"({"theme": {"dark": true, "name": "밤"}, "botam_pass": [true, false, false, false, false, false, true, true,
          false], "max_character_chapter": 6, "extra": [1, 2.5, null], "send_to_dico_bot": true})");
  load();
  ASSERT_EQ(m_saves.size(), 1u);  // the ID was missing
  // Changes one value in memory and writes the whole mapping, which is why the unknown keys must
  // still be in m_setting after the load.
  m_setting[kUS_SEND_TO_WS] = false;
  ASSERT_TRUE(write_user_setting_file(m_path, m_setting));
  Value reread = Value::parse(content());
  EXPECT_EQ(keys(), (std::vector<std::string>{"theme", kUS_BOTAM_PASS, kUS_MAX_CHARAC_CHAP, "extra", kUS_SEND_TO_WS,
                                              kUS_DISCORD_SERVER_ID}));
  EXPECT_EQ(reread["theme"]["name"], "밤");
  EXPECT_EQ(reread["extra"], Value::parse("[1, 2.5, null]"));
  EXPECT_EQ(reread[kUS_SEND_TO_WS], false);
  // Looks at the raw bytes, since parsing turns the escape back into the character U+BC24 and
  // would hide how it was written.
  EXPECT_NE(content().find("\\ubc24"), std::string::npos);  // written as ASCII
}

TEST_F(UserSettingFile, AFileThatCannotBeUsedIsKeptAsBakAndReplacedByTheDefaults) {
  // A complete file whose chapter and server ID differ from the defaults. The broken variants
  // below must still end as the plain defaults, so any value salvaged from them would show.
  const std::string saved =
      R"({"botam_pass": [true, false, false, false, false, false, true, true, false], "max_character_chapter": 3,)"
      R"( "send_to_dico_bot": true, "discord_server_id": 123456789012345678})";
  std::string utf16 = "\xFF\xFE";  // as an editor saves it: UTF-16 LE with a byte order mark
  // Each ASCII character becomes its byte and a zero byte, "{" for example 7B 00. The braces
  // matter: with parentheses, std::string would take c as a count and make a run of zero bytes.
  for (char c : saved) utf16 += std::string{c, '\0'};
  std::string trailing_comma = saved;
  // Goes in before the closing brace, so the text ends in "678,}".
  trailing_comma.insert(trailing_comma.size() - 1, ",");
  struct Case {
    const char* name;
    std::string file;
    const char* why;  // part of the logged reason
  };
  // The truncated row ends inside the name of the second key. The last row holds
  // kMaxUserSettingBytes letters and nine characters around them, so it is just over the limit
  // although it is valid JSON.
  const Case cases[] = {
      {"not JSON", "{\"botam_pass\": [true,", "is not valid JSON"},
      {"a trailing comma", trailing_comma, "is not valid JSON"},
      {"a truncated write", saved.substr(0, 90), "is not valid JSON"},
      {"UTF-16", utf16, "is not valid JSON"},
      {"top level is a list", "[1, 2, 3]", "top level is array, not an object"},
      {"top level is a number", "7", "top level is number, not an object"},
      // An unknown key nesting 100,000 lists, followed by more keys.
      {"deeply nested",
       "{\"x\":" + std::string(100'000, '[') + std::string(100'000, ']') + ",\"max_character_chapter\":3}",
       "nests lists and mappings deeper than 64 levels"},
      {"larger than 1 MiB", "{\"x\": \"" + std::string(kMaxUserSettingBytes, 'x') + "\"}",
       "is larger than 1048576 bytes"},
  };
  const fs::path bak = m_dir / "user_setting.json.bak";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_log.clear();
    // Puts an older copy at the ".bak" name first, so each round also shows that the newly kept
    // file takes its place.
    put("an older copy");
    fs::rename(m_path, bak);
    put(c.file);
    auto values = load();
    EXPECT_EQ(m_saves, std::vector<std::string>{kDefaultFile});
    EXPECT_EQ(values.botam_pass, cDEFAULT_BOTAM_PASS);
    std::ifstream kept(bak, std::ios::binary);
    // EXPECT_TRUE on a comparison, because EXPECT_EQ would print both texts on failure, and one of
    // them is over a megabyte long.
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(kept), {}) == c.file) << "the copy differs";
    auto errors = m_log.at("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(cLOG_USER_SETTING_READ_FAILED, 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.why), std::string::npos) << errors[0];
    const std::string kept_as = std::string(cLOG_USER_SETTING_KEPT_AS) + "user_setting.json.bak";
    // An "ends with" check. Without std::min, a message shorter than the expected ending would
    // wrap the unsigned start position around and make substr throw.
    EXPECT_EQ(errors[0].substr(errors[0].size() - std::min(errors[0].size(), kept_as.size())), kept_as);
    EXPECT_TRUE(m_report.reset);
    EXPECT_EQ(m_report.kept_as, bak);
    EXPECT_EQ(m_report.not_writable, "");
  }
}

TEST_F(UserSettingFile, AHugeUnreadableFileIsKeptByRenamingItNotByCopying) {
  {
    std::ofstream out(m_path, std::ios::binary);
    out << "{";
  }
  fs::resize_file(m_path, std::uintmax_t{1} << 30);  // 1 GiB, sparse
  // A rename keeps the inode number and a copy gets a new one, so st_ino before and after tells
  // the two apart. The size would be the same either way.
  struct stat before {};
  ASSERT_EQ(stat(m_path.c_str(), &before), 0);
  load();
  const fs::path bak = m_dir / "user_setting.json.bak";
  struct stat kept {};
  ASSERT_EQ(stat(bak.c_str(), &kept), 0);
  EXPECT_EQ(kept.st_ino, before.st_ino) << "the file was copied, not renamed";
  EXPECT_EQ(fs::file_size(bak), std::uintmax_t{1} << 30);
  EXPECT_EQ(content(), kDefaultFile);
  EXPECT_EQ(m_report.kept_as, bak);
}

TEST_F(UserSettingFile, AnEmptyFileIsReplacedWithoutTouchingAnOlderCopy) {
  const fs::path bak = m_dir / "user_setting.json.bak";
  std::ofstream(bak) << "an older copy";
  put("");
  auto values = load();
  // An empty file counts as a reset and is logged, unlike a missing one. It holds nothing to keep,
  // so kept_as stays empty and the older copy is not replaced by an empty file.
  EXPECT_TRUE(m_report.reset);
  EXPECT_EQ(m_report.kept_as, fs::path());
  EXPECT_EQ(m_saves, std::vector<std::string>{kDefaultFile});
  EXPECT_EQ(values.max_charac_chap, 6);
  std::ifstream kept(bak);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an older copy");
  auto errors = m_log.at("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(cLOG_USER_SETTING_READ_FAILED, 0), 0u) << errors[0];
  EXPECT_EQ(errors[0].find(cLOG_USER_SETTING_KEPT_AS), std::string::npos) << errors[0];
}

TEST_F(UserSettingFile, AFileThatCannotBeKeptIsLeftAsItIsAndNotWritten) {
  put("{\"discord_server_id\": 123456789012345678,");
  fs::create_directories(m_dir / "user_setting.json.bak" / "x");  // a folder that is not empty takes the name
  auto values = load();
  // Without a kept copy the defaults are not written either, since that would destroy the only
  // place where the server ID still stands. The defaults are used in memory only.
  EXPECT_TRUE(m_saves.empty());
  EXPECT_TRUE(m_report.reset);
  EXPECT_EQ(m_report.not_writable.rfind(cMSG_USER_SETTING_NOT_KEPT, 0), 0u) << m_report.not_writable;
  EXPECT_EQ(content(), "{\"discord_server_id\": 123456789012345678,");
  EXPECT_EQ(values.botam_pass, cDEFAULT_BOTAM_PASS);
  auto errors = m_log.at("ERROR");
  // The failed read and the failed keeping share one log line, so both texts are looked for in
  // errors[0].
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(cLOG_USER_SETTING_READ_FAILED, 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find(cLOG_USER_SETTING_NOT_KEPT), std::string::npos) << errors[0];
}

TEST_F(UserSettingFile, ALinkAtTheSettingsNameIsNeverFollowedButKeptAsideForTheDefaults) {
  // Run elevated in a folder others may write to, the program must neither
  // read nor replace what a planted link leads to, wherever it leads.
  fs::create_directory(m_dir / "elsewhere");
  const fs::path readable = m_dir / "elsewhere" / "settings.json";
  const fs::path unreadable = m_dir / "elsewhere" / "system.conf";
  // All nine values are false and the defaults begin with true, so the comparison after the load
  // shows whether the link was read through.
  const std::string readable_text =
      R"({"botam_pass": [false, false, false, false, false, false, false, false, false]})";
  const struct {
    const char* what;
    fs::path leads_to;
  } cases[] = {
      {"a settings file", readable},
      {"a file that is no settings file", unreadable},
      {"nothing", m_dir / "elsewhere" / "new.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(readable, std::ios::binary | std::ios::trunc) << readable_text;
    std::ofstream(unreadable, std::ios::binary | std::ios::trunc) << "root:x:0:0";
    // fs::remove takes away a link itself and not what it leads to. Both names are cleared because
    // the round before left the defaults at one and its link at the other, and create_symlink
    // fails on a name that exists.
    fs::remove(m_path);
    fs::remove(user_setting_backup_path(m_path));
    fs::create_symlink(c.leads_to, m_path);

    const auto values = load();
    EXPECT_EQ(values.botam_pass, cDEFAULT_BOTAM_PASS);  // nothing read through the link
    EXPECT_TRUE(m_report.reset);
    EXPECT_TRUE(m_report.not_writable.empty());
    // The link itself is kept aside, still leading where it led.
    EXPECT_EQ(m_report.kept_as, user_setting_backup_path(m_path));
    EXPECT_TRUE(fs::is_symlink(m_report.kept_as));
    // read_symlink gives the stored target without opening it, so this also works for the row
    // whose target does not exist.
    EXPECT_EQ(fs::read_symlink(m_report.kept_as), c.leads_to);
    // The defaults are a file of the program's own at the name.
    EXPECT_FALSE(fs::is_symlink(m_path));
    EXPECT_EQ(content(), kDefaultFile);
    // What the link led to is as it was; nothing was created there.
    EXPECT_EQ(read_file(readable), readable_text);
    EXPECT_EQ(read_file(unreadable), "root:x:0:0");
    // Writing through the dangling link would have created this file.
    EXPECT_FALSE(fs::exists(m_dir / "elsewhere" / "new.json"));
    EXPECT_FALSE(fs::exists(unreadable.string() + ".bak"));
    for (const auto& e : fs::directory_iterator(m_dir / "elsewhere"))
      EXPECT_NE(e.path().extension(), ".tmp") << "left behind: " << e.path();
  }

  // A link planted after the start is replaced by the next save, not followed.
  fs::remove(m_path);
  fs::create_symlink(readable, m_path);
  // No load comes before this save, so the writing function has to deal with the link by itself.
  EXPECT_TRUE(write_user_setting_file(m_path, default_user_setting()));
  EXPECT_FALSE(fs::is_symlink(m_path));
  EXPECT_EQ(read_file(readable), readable_text);
}

TEST_F(UserSettingFile, AReadOnlyFileIsNeverReplacedAndItsSettingsLiveInMemory) {
  // Mode 0444 says read-only also to root, who could write it anyway.
  struct Case {
    const char* what;
    std::string file;
    bool reset;
  } cases[] = {
      {"keys missing", R"({"botam_pass": [false, false, false, false, false, false, false, false, false]})", false},
      {"unreadable", "{\"botam_pass\": [", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Needed before put(): the file of the round before is read-only and may refuse to be opened
    // for writing, while removing it takes rights on the folder only.
    fs::remove(m_path);
    put(c.file);
    fs::permissions(m_path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto values = load();
    EXPECT_TRUE(m_saves.empty());
    EXPECT_EQ(content(), c.file);
    // No copy is made, because the file itself stays where it is.
    EXPECT_FALSE(fs::exists(m_dir / "user_setting.json.bak"));
    EXPECT_EQ(m_report.not_writable, cMSG_USER_SETTING_READ_ONLY);
    // Missing keys alone are no reset. Only the file that cannot be parsed loses what it held, and
    // only for this run.
    EXPECT_EQ(m_report.reset, c.reset);
    EXPECT_EQ(m_setting.size(), 4u);  // repaired in memory
    EXPECT_EQ(values.max_charac_chap, 6);
    // A later write is refused too, and says so.
    m_log.clear();
    // Refused by the writing function itself, so the protection does not depend on a load having
    // noticed the mode first.
    EXPECT_FALSE(write_user_setting_file(m_path, m_setting));
    EXPECT_EQ(content(), c.file);
    const auto errors = m_log.at("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(cMSG_USER_SETTING_READ_ONLY), std::string::npos) << errors[0];
  }
}

// The main window's view of the file: what it is told, once per run.
TEST_F(UserSettingFile, TheUserIsToldOnceOfAResetAndOfSettingsThatCannotBeSaved) {
  // The notices name the file by its absolute path, so the expected texts are built from the same
  // form.
  const std::string file = fs::absolute(m_path).string();
  {
    SCOPED_TRACE("an unreadable file, kept");
    put("not json");
    UserSettingPersistence persistence(m_path);
    persistence.load(m_setting);
    EXPECT_EQ(persistence.take_notice(),
              std::string(cMSG_USER_SETTING_RESET) + file + "\n" + cMSG_USER_SETTING_KEPT_AS + file + ".bak");
    // Taking the notice clears it, so a second call has nothing to show.
    EXPECT_EQ(persistence.take_notice(), "");
    EXPECT_TRUE(persistence.save(m_setting));
    EXPECT_EQ(persistence.take_notice(), "");
  }
  {
    SCOPED_TRACE("a read-only file");
    // Works on the defaults that the block above left on disk. This block must leave them
    // unchanged, since the next one loads them again.
    fs::permissions(m_path, fs::perms::owner_read);
    UserSettingPersistence persistence(m_path);
    persistence.load(m_setting);
    EXPECT_EQ(persistence.take_notice(), std::string(cMSG_USER_SETTING_NOT_SAVED) + file + "\n" +
                                             cMSG_USER_SETTING_READ_ONLY + "\n" + cMSG_USER_SETTING_IN_MEMORY);
    m_setting[kUS_SEND_TO_WS] = false;
    EXPECT_FALSE(persistence.save(m_setting));
    // The save failed, but the user was already told at loading that nothing can be saved, so the
    // failure adds no notice.
    EXPECT_EQ(persistence.take_notice(), "");
    EXPECT_EQ(content(), kDefaultFile);
    fs::permissions(m_path, fs::perms::owner_all);
  }
  {
    SCOPED_TRACE("a save that fails, then works");
    UserSettingPersistence persistence(m_path);
    persistence.load(m_setting);
    // The file is complete and writable, so there is nothing to tell, and the notice below can
    // only come from the failed save.
    EXPECT_EQ(persistence.take_notice(), "");
    {
      // The settings text is far longer than 64 bytes, so each save fails until this scope ends
      // and the limit is lifted.
      FileSizeLimit full(64);
      EXPECT_FALSE(persistence.save(m_setting));
      const std::string notice = persistence.take_notice();
      EXPECT_EQ(notice.rfind(std::string(cMSG_USER_SETTING_NOT_SAVED) + file + "\n", 0), 0u) << notice;
      EXPECT_FALSE(persistence.save(m_setting));
      EXPECT_EQ(persistence.take_notice(), "");  // told once
    }
    EXPECT_TRUE(persistence.save(m_setting));
  }
}

// What the box says became of the old file, for each way it can go.
TEST_F(UserSettingFile, TheNoticeSaysWhatBecameOfTheOldFile) {
  const std::string file = fs::absolute(m_path).string();
  const std::string bak = file + ".bak";
  // Valid JSON with the server ID as text instead of a number. Only that value is reset, so the
  // notice opens with the text for values and not with the one for a whole file.
  const std::string wrong_id =
      R"({"botam_pass": [true, false, false, false, false, false, true, true, false], "max_character_chapter": 3,)"
      R"( "send_to_dico_bot": true, "discord_server_id": "123456789012345678"})";
  // The notice has two parts with an empty line between them: what became of the old file, then
  // why the settings cannot be saved.
  const std::string not_saved = std::string("\n\n") + cMSG_USER_SETTING_NOT_SAVED + file + "\n";
  struct Case {
    const char* what;
    std::string content;
    bool read_only;
    bool bak_is_folder;
    // Only the beginning is compared, because text that is not fixed here, such as the system's
    // reason, may follow.
    std::string notice_start;
    bool file_unchanged;
  } cases[] = {
      {"unreadable, kept", "{", false, false, cMSG_USER_SETTING_RESET + file + "\n" + cMSG_USER_SETTING_KEPT_AS + bak,
       false},
      {"empty", "", false, false, cMSG_USER_SETTING_RESET + file + "\n" + cMSG_USER_SETTING_NOTHING_KEPT, false},
      {"unreadable and read-only", "{", true, false,
       cMSG_USER_SETTING_RESET + file + "\n" + cMSG_USER_SETTING_LEFT_AS_IS + not_saved + cMSG_USER_SETTING_READ_ONLY,
       true},
      {"unreadable, the copy's name a folder", "{", false, true,
       cMSG_USER_SETTING_RESET + file + "\n" + cMSG_USER_SETTING_LEFT_AS_IS + not_saved + cMSG_USER_SETTING_NOT_KEPT,
       true},
      {"a server ID of the wrong kind", wrong_id, false, false,
       cMSG_USER_SETTING_VALUES_RESET + file + "\n" + cMSG_USER_SETTING_KEPT_AS + bak, false},
      {"a server ID of the wrong kind, read-only", wrong_id, true, false,
       cMSG_USER_SETTING_VALUES_RESET + file + "\n" + cMSG_USER_SETTING_LEFT_AS_IS + not_saved +
           cMSG_USER_SETTING_READ_ONLY,
       true},
      {"a server ID of the wrong kind, the copy's name a folder", wrong_id, false, true,
       cMSG_USER_SETTING_VALUES_RESET + file + "\n" + cMSG_USER_SETTING_LEFT_AS_IS + not_saved +
           cMSG_USER_SETTING_VALUES_NOT_KEPT + bak + ": ",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    // Undoes what the round before may have left, a read-only file or a folder at the copy's name,
    // which is why remove_all is used. In the first round neither exists, and ec takes the error.
    fs::permissions(m_path, fs::perms::owner_all, ec);
    fs::remove_all(m_path, ec);
    fs::remove_all(bak, ec);
    put(c.content);
    if (c.bak_is_folder) fs::create_directories(fs::path(bak) / "x");
    if (c.read_only) fs::permissions(m_path, fs::perms::owner_read);
    UserSettingPersistence persistence(m_path);
    persistence.load(m_setting);
    const std::string notice = persistence.take_notice();
    EXPECT_EQ(notice.rfind(c.notice_start, 0), 0u) << notice;
    if (c.file_unchanged) {
      EXPECT_EQ(content(), c.content);
    } else {
      // Holds for a full reset and for a single repair alike: either way the default ID 0 is what
      // ends up in the file.
      EXPECT_EQ(Value::parse(content())[kUS_DISCORD_SERVER_ID], 0);
    }
  }
  std::error_code ec;
  fs::permissions(m_path, fs::perms::owner_all, ec);
}

TEST_F(UserSettingFile, AValueOfTheWrongKindIsReplacedInPlaceAndNamedInTheLog) {
  struct Case {
    const char* key;
    const char* bad;
  };
  // Values just outside the range or of a near kind: 8 and -1 lie on either side of 0 to 7, 2.0 is
  // whole but not an integer, true is not taken as 1. 18446744073709551615 fits 64 unsigned bits,
  // but cut down to a signed int it would be -1.
  const Case cases[] = {
      {kUS_BOTAM_PASS, "\"all\""},
      {kUS_BOTAM_PASS, "[true, false, false, false, 0, false, true, true, false]"},
      {kUS_BOTAM_PASS, "[true, false, false, false, null, false, true, true, false]"},
      {kUS_MAX_CHARAC_CHAP, "8"},
      {kUS_MAX_CHARAC_CHAP, "-1"},
      {kUS_MAX_CHARAC_CHAP, "\"6\""},
      {kUS_MAX_CHARAC_CHAP, "2.0"},
      {kUS_MAX_CHARAC_CHAP, "true"},
      {kUS_MAX_CHARAC_CHAP, "18446744073709551615"},
      {kUS_SEND_TO_WS, "1"},
      {kUS_SEND_TO_WS, "\"yes\""},
      {kUS_SEND_TO_WS, "null"},
      {kUS_DISCORD_SERVER_ID, "-5"},
      {kUS_DISCORD_SERVER_ID, "1.5"},
      {kUS_DISCORD_SERVER_ID, "\"123456789012345678\""},
      {kUS_DISCORD_SERVER_ID, "18446744073709551616"},  // beyond 64 bits
      {kUS_DISCORD_SERVER_ID, "{}"},
  };
  // Every value differs from its default, so a repair that touched a neighbouring key would be
  // seen.
  const Value good = Value::parse(
      R"({"botam_pass": [false, false, true, false, false, false, false, false, true], "max_character_chapter": 2,
          "send_to_dico_bot": false, "discord_server_id": 98765432109876543})");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.bad);
    m_log.clear();
    Value file = good;
    // Assigning to a key that exists keeps its position, so the order stays that of kFourKeys.
    file[c.key] = Value::parse(c.bad);
    put(file.dump());
    auto values = load();
    EXPECT_EQ(m_saves.size(), 1u);
    EXPECT_EQ(keys(), kFourKeys);
    // The file as it was is kept before the value goes.
    EXPECT_EQ(m_log.at("ERROR"), std::vector<std::string>{std::string(cLOG_USER_SETTING_INVALID_VALUE) + c.key +
                                                          cLOG_USER_SETTING_VALUE_KEPT_AS + "user_setting.json.bak"});
    // dump() writes on one line, unlike the program, so equal bytes show that the copy was taken
    // before the repair and not written anew.
    EXPECT_EQ(file_text(m_dir / "user_setting.json.bak"), file.dump());
    EXPECT_TRUE(m_report.values_reset);
    EXPECT_EQ(m_report.kept_as, m_dir / "user_setting.json.bak");
    Value expected = good;
    expected[c.key] = default_user_setting()[c.key];
    EXPECT_EQ(Value::parse(content()), expected);
    EXPECT_EQ(values.botam_pass,
              std::string(c.key) == kUS_BOTAM_PASS
                  ? cDEFAULT_BOTAM_PASS
                  : (std::array<bool, 9>{false, false, true, false, false, false, false, false, true}));
    EXPECT_EQ(values.max_charac_chap, std::string(c.key) == kUS_MAX_CHARAC_CHAP ? 6 : 2);
    // The good file says false and the default is true, so true is right exactly when this key was
    // the one repaired.
    EXPECT_EQ(values.send_to_dico_bot, std::string(c.key) == kUS_SEND_TO_WS);
    EXPECT_EQ(values.discord_server_id, std::string(c.key) == kUS_DISCORD_SERVER_ID ? 0u : 98765432109876543u);
  }
}

TEST_F(UserSettingFile, NineteenDigitIdsSurviveExactly) {
  // The second ID is above the signed 64-bit maximum of 9223372036854775807, and the third is 2^64
  // - 1, the largest that fits unsigned.
  for (std::uint64_t id : {1234567890123456789ull, 9999999999999999999ull, 18446744073709551615ull}) {
    SCOPED_TRACE(id);
    m_setting = default_user_setting();
    m_setting[kUS_DISCORD_SERVER_ID] = id;
    ASSERT_TRUE(write_user_setting_file(m_path, m_setting));
    // The line break and brace after the number make the match exact: a longer number that merely
    // begins with these digits would not be found.
    EXPECT_NE(content().find("\"discord_server_id\": " + std::to_string(id) + "\n}"), std::string::npos);
    EXPECT_EQ(load().discord_server_id, id);
    // An empty list means the load found nothing to repair, so even the largest ID counts as
    // valid.
    EXPECT_TRUE(m_saves.empty());
  }
}

TEST_F(UserSettingFile, AFailedWriteLeavesTheOldFileAndLogs) {
  put(kDefaultFile);
  Value changed = default_user_setting();
  changed[kUS_SEND_TO_WS] = false;
  {
    FileSizeLimit full(64);  // the new content does not fit
    EXPECT_FALSE(write_user_setting_file(m_path, changed));
  }
  EXPECT_EQ(content(), kDefaultFile);
  auto errors = m_log.at("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(cLOG_USER_SETTING_WRITE_FAILED, 0), 0u);
  // The system's text for EFBIG, which shows that the log passes on the real reason.
  EXPECT_NE(errors[0].find("File too large"), std::string::npos) << errors[0];
  // The settings file must be the only entry in the folder, whatever name a temporary file would
  // have had.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), {}), 1) << "a temporary file was left behind";

  // The same during loading: the values are still used, nothing is thrown.
  fs::remove(m_path);
  // Stays in force to the end of the test, so the defaults cannot be written. The last line checks
  // that no partial file appears under the real name.
  FileSizeLimit full(64);
  auto values = load();
  EXPECT_EQ(values.max_charac_chap, 6);
  EXPECT_FALSE(fs::exists(m_path));
}

// The program runs with administrator rights in a folder others may write
// to: names planted beside the settings file lead nowhere it writes.
TEST_F(UserSettingFile, APlantedLinkBesideTheFileIsNeverWrittenThrough) {
  const fs::path elsewhere = m_dir / "not-ours.txt";
  const fs::path bak = m_dir / "user_setting.json.bak";
  // The first name is one a fixed scheme for temporary files would use, the second is the one the
  // kept copy really takes.
  for (const char* name : {"user_setting.json.tmp", "user_setting.json.bak"}) {
    SCOPED_TRACE(name);
    std::error_code ec;
    fs::remove(m_path, ec);
    // The first round leaves a real copy here, and create_symlink in the second would fail on the
    // existing name.
    fs::remove(bak, ec);
    std::ofstream(elsewhere, std::ios::binary) << "someone else's";
    fs::create_symlink(elsewhere, m_dir / name);
    // A pass list of eight: a repair in place, so the file is copied to
    // ".bak" and written again.
    put(R"({"botam_pass": [true, true, true, true, true, true, true, true], "max_character_chapter": 3,)"
        R"( "send_to_dico_bot": true, "discord_server_id": 0})");
    load();
    EXPECT_EQ(file_text(elsewhere), "someone else's");
    EXPECT_FALSE(fs::is_symlink(m_path));
    EXPECT_EQ(Value::parse(content())[kUS_MAX_CHARAC_CHAP], 3);
    EXPECT_EQ(m_report.kept_as, bak);
    EXPECT_FALSE(fs::is_symlink(bak));  // a link at the copy's name is replaced, not followed
    fs::remove(m_dir / name, ec);
  }
  // The temporary file's name is new every time.
  const fs::path a = temporary_name_for(m_path), b = temporary_name_for(m_path);
  EXPECT_NE(a, b);
  // The temporary file has to be in the same folder, because a rename does not work across file
  // systems.
  EXPECT_EQ(a.parent_path(), m_dir);
  // Compares the length only: sixteen characters stand between the settings file's name and
  // ".tmp", and which ones is left open.
  EXPECT_EQ(a.filename().string().size(), std::string("user_setting.json.0123456789abcdef.tmp").size()) << a;
}

TEST_F(UserSettingFile, ASettingsPathThatIsADirectoryIsReportedAndNotThrown) {
  fs::create_directory(m_path);
  // A directory can neither be read as a file nor replaced by one through a rename, so both steps
  // fail, and the caller still gets usable defaults.
  auto values = load();
  EXPECT_EQ(values.botam_pass, cDEFAULT_BOTAM_PASS);
  auto errors = m_log.at("ERROR");
  ASSERT_EQ(errors.size(), 2u);  // the failed write, then the read failure
  EXPECT_EQ(errors[0].rfind(cLOG_USER_SETTING_WRITE_FAILED, 0), 0u);
  EXPECT_EQ(errors[1].rfind(cLOG_USER_SETTING_READ_FAILED, 0), 0u);
  EXPECT_TRUE(fs::is_directory(m_path));
}

TEST_F(UserSettingFile, TheWriteLeavesNoTemporaryFileBehind) {
  ASSERT_TRUE(write_user_setting_file(m_path, default_user_setting()));
  // The first write creates the file and the second replaces an existing one, so both ways are
  // checked for leftovers.
  ASSERT_TRUE(write_user_setting_file(m_path, default_user_setting()));
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(m_dir)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{cUSER_SETTING_FILE_NAME});
}
