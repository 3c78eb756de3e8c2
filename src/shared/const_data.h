#pragma once

#include <array>

// Constant values, the texts the program shows and the fixed parts of its log
// lines. Every text here is the system's own and is compared byte for byte.

namespace serindo {

// Resolution classes.
inline constexpr const char* cWIN_RES_TYPE_SMALL = "s";
inline constexpr const char* cWIN_RES_TYPE_LARGE = "l";
inline constexpr const char* cWIN_RES_TYPE_NONSUPPORT = "n";

// Chapter pass flags: indexes 0 to 7 the chapters in game order, 8 the dungeon.
inline constexpr int cCHAP_COUNT = 9;
inline constexpr int cDUNGEON_CHAP_INDEX = 8;
inline constexpr std::array<bool, cCHAP_COUNT> cDEFAULT_BOTAM_PASS = {true,  false, false, false, false,
                                                                      false, true,  true,  false};
inline constexpr int cDEFAULT_MAX_CHARAC_CHAP = 6;

// Window and message titles.
inline constexpr const char* cAPP_TITLE = "오딘세린도-OCR";
inline constexpr const char* cMESSAGE_BOX_TITLE = "알림";
inline constexpr const char* cWARNING_TITLE = "경고";
inline constexpr const char* cERROR_TITLE = "오류";
inline constexpr const char* cDISCORD_BOT_NAME = "세린도";

// Start-up gate.
inline constexpr const char* cMSG_NEED_ADMIN = "관리자권한으로 실행되어야 합니다.. 애플리케이션을 종료합니다.";
inline constexpr const char* cMSG_UNSUPPORTED_RESOLUTION =
    "윈도우즈 해상도는 다음과 같이 6가지만 지원합니다.\n"
    "- 1920 x 1200\n"
    "- 1920 x 1080\n"
    "- 2560 x 1440\n"
    "- 2560 x 1600\n"
    "- 5120 X 1440\n"
    "- 3840 X 1600";
inline constexpr const char* cMSG_SCALE_NOT_100 = "디스플레이설정 배율이 100%가 이나거나 측정이 안됩니다..";
// Our own additions: what ends the start before the main window (an error
// box on Windows, where standard error reaches nobody). The headline is
// followed by the file, the cause on a second line and what to do on a third.
inline constexpr const char* cMSG_STARTUP_KEY_FILE_FAILED = "인증 파일을 읽지 못해 프로그램을 시작할 수 없습니다: ";
inline constexpr const char* cMSG_STARTUP_KEY_FILE_HELP =
    "배포를 관리하는 분에게 받은 키 파일을 auth 폴더에 그대로 복사해 주세요. 자세한 내용은 auth\\README.txt에 "
    "있습니다.\n"
    "릴레이 서버를 쓰는 배포라면 키 파일 대신 배포를 관리하는 분에게 받은 relay.json 하나만 auth 폴더에 있으면 "
    "됩니다.";
// The relay file "auth/relay.json" is there but cannot be used: the same
// three lines.
inline constexpr const char* cMSG_STARTUP_RELAY_FILE_FAILED =
    "릴레이 설정 파일을 읽지 못해 프로그램을 시작할 수 없습니다: ";
inline constexpr const char* cMSG_STARTUP_RELAY_FILE_HELP =
    "relay.json에는 {\"relay\": \"https://...\"} 형식으로 릴레이 서버 주소가 있어야 합니다. 배포를 관리하는 "
    "분에게 받은 파일을 auth 폴더에 그대로 복사해 주세요.";
inline constexpr const char* cMSG_STARTUP_IMAGE_FILE_FAILED = "이미지 파일을 읽지 못해 프로그램을 시작할 수 없습니다: ";
inline constexpr const char* cMSG_STARTUP_IMAGE_FILE_HELP =
    "받은 압축 파일을 다시 풀어서 images 폴더가 serindo-ocr.exe와 같은 폴더에 있게 해 주세요.";
inline constexpr const char* cMSG_STARTUP_FAILED = "프로그램을 시작할 수 없습니다.";
// A log file that cannot be opened (a warning box on Windows; the program
// goes on), followed by the file, why on a second line and the hint on a third.
inline constexpr const char* cMSG_LOG_FILE_FAILED = "로그 파일을 열 수 없어 파일에 기록하지 않고 계속합니다: ";
inline constexpr const char* cMSG_LOG_FILE_HELP = "프로그램 폴더에 쓸 수 있는지 확인해 주세요.";

// Main window controller.
// The settings file, relative to the working directory (not a resource).
inline constexpr const char* cUSER_SETTING_FILE_NAME = "user_setting.json";
// The log file beside it, in the working folder.
inline constexpr const char* cLOG_FILE_NAME = "serindo-ocr.log";
inline constexpr const char* cMSG_CHAP_BOSS_LOAD_FAILED = "Firestore DB에서 보스 관련 정보들을 가져오지 못했습니다.";
// Our own addition: the cause line of that box when the catalogue's document
// does not exist (its path, "OdinData/OdinChapterBoss", comes first).
inline constexpr const char* cMSG_CHAP_BOSS_DOC_MISSING = " 문서가 Firestore DB에 없습니다.";
inline constexpr const char* cMSG_NEW_VERSION_EXIST = "업데이트 버전이 있습니다.";
inline constexpr const char* cMSG_DOWNLOAD_UPDATED_VERSION = "업데이트 버전을 받아서 실행해 주세요.";
inline constexpr const char* cMSG_CHANGED_TO_UNSUPPORTED_RESOLUTION =
    "지원되지 않는 해상도로 변경하였습니다.\n"
    "'오딘세린도-OCR'가 제대로 작동하지 않습니다.";
// Our own addition: the same for a display scale changed from 100 % (or no
// longer measurable) while the program runs.
inline constexpr const char* cMSG_CHANGED_TO_UNSUPPORTED_SCALE =
    "디스플레이설정 배율을 100%가 아닌 값으로 변경하였거나 측정이 안됩니다.\n"
    "'오딘세린도-OCR'가 제대로 작동하지 않습니다.";

// Our own additions: the settings file could not be used (a warning box,
// once). The reset (the file's full path follows), then on a second line
// where the old content was kept (the path follows) or that there was nothing
// to keep; that the settings cannot be saved (the file's full path follows),
// then why on a second line and what it means on a third, with the reasons
// the program itself finds.
inline constexpr const char* cMSG_USER_SETTING_RESET = "설정 파일을 읽지 못해 기본 설정으로 시작합니다: ";
inline constexpr const char* cMSG_USER_SETTING_KEPT_AS = "이전 내용은 다음 파일에 보관했습니다: ";
inline constexpr const char* cMSG_USER_SETTING_NOTHING_KEPT = "보관할 내용은 없었습니다.";
inline constexpr const char* cMSG_USER_SETTING_NOT_SAVED = "설정 파일에 설정을 저장할 수 없습니다: ";
inline constexpr const char* cMSG_USER_SETTING_IN_MEMORY = "바꾼 설정은 프로그램을 끝낼 때까지만 유지됩니다.";
inline constexpr const char* cMSG_USER_SETTING_READ_ONLY = "읽기 전용 파일입니다.";
inline constexpr const char* cMSG_USER_SETTING_NOT_KEPT = "읽지 못한 파일을 보관할 수 없어 그대로 두었습니다: ";
// The file was left as it was (read-only, or its old content could not be
// kept): said in the place of where the old content was kept.
inline constexpr const char* cMSG_USER_SETTING_LEFT_AS_IS = "파일은 바꾸지 않고 그대로 두었습니다.";
// Values of the wrong kind, range or length replaced by their defaults (the
// file's full path follows); the old file is kept as a copy first.
inline constexpr const char* cMSG_USER_SETTING_VALUES_RESET = "설정 파일의 잘못된 값을 기본값으로 바꿨습니다: ";
inline constexpr const char* cMSG_USER_SETTING_VALUES_NOT_KEPT =
    "잘못된 값이 든 파일을 보관할 수 없어 그대로 두었습니다: ";

// Our own additions: why a file the program writes (the settings' temporary
// file, the log) was not written through what its name held.
inline constexpr const char* cMSG_FILE_IS_LINK = "다른 곳을 가리키는 링크라서 쓰지 않았습니다.";
inline constexpr const char* cMSG_FILE_HAS_LINKS = "다른 이름으로도 연결된 파일(하드 링크)이라서 쓰지 않았습니다.";
inline constexpr const char* cMSG_FILE_NOT_REGULAR = "일반 파일이 아니라서 쓰지 않았습니다.";

// Scan start and delivery.
inline constexpr const char* cMSG_INVALID_DISCORD_SERVER_ID =
    "디스코드 서버 ID가 잘못된 것 같습니다.\n"
    "디스코드의 서버ID복사하기 기능을 이용해서 복붙하세요.";
inline constexpr const char* cMSG_REGISTER_GUILD_IN_DISCORD =
    "디스코드 서버에 \"세린도\" 봇을 초대하고 길드등록을 한 후에 사용이 가능합니다.";
inline constexpr const char* cMSG_INVALID_APPROVAL_CODE = "승인코드를 제대로 입력해 주세요: 6자리 숫자코드";
inline constexpr const char* cMSG_GET_APPROVAL_CODE_IN_DISCORD = "디스코드에서 세린도에게 승인코드를 받아야 합니다.";
inline constexpr const char* cMSG_NOT_MATCH_APPROVAL_CODE = "승인코드가 일치하지 않습니다.";
// Our own addition: the relay refuses every attempt for a while after too
// many wrong codes, the right code included (a notice box); followed on a
// second line by the number and one of the two endings below.
inline constexpr const char* cMSG_APPROVAL_CODE_THROTTLED =
    "승인코드가 여러 번 틀려서 잠시 동안 승인코드를 확인하지 않습니다.";
inline constexpr const char* cMSG_RETRY_AFTER_MINUTES = "분 후에 다시 시도해 주세요.";
inline constexpr const char* cMSG_RETRY_AFTER_SECONDS = "초 후에 다시 시도해 주세요.";
inline constexpr const char* cMSG_BOSSTIME_COPIED_TO_CLIPBOARD = "보스시간표를 클립보드에 복사했습니다.";
inline constexpr const char* cMSG_SENT_TO_DISCORD_BOT = "보스시간표를 세린도에게 보냈습니다.";
// Our own addition: a failed batched write must not look like success.
inline constexpr const char* cMSG_SEND_TO_DISCORD_BOT_FAILED = "보스시간표를 세린도에게 보내지 못했습니다.";
// The same for a clipboard that could not be opened.
inline constexpr const char* cMSG_BOSSTIME_COPY_TO_CLIPBOARD_FAILED = "보스시간표를 클립보드에 복사하지 못했습니다.";
// The store could not be reached for the guild check or the delivery (an
// error box): not to be taken for an unregistered guild.
inline constexpr const char* cMSG_GUILD_SERVER_UNREACHABLE = "길드 서버에 연결하지 못해 아무것도 보내지 않았습니다.";
// Under a failed delivery's message and its cause: the records were kept and
// can be sent again with the button that follows.
inline constexpr const char* cMSG_BOTAM_KEPT_FOR_RESEND =
    "읽은 보스시간표는 보관했습니다. 연결되면 '보스시간표 다시 보내기'를 눌러 주세요.\n"
    "(새로 읽거나 프로그램을 끄면 보관한 보스시간표는 지워집니다.)";
// After kept records were sent again: how many bosses were not, because the
// store held a reading newer than theirs (prefix, the count, suffix).
inline constexpr const char* cMSG_RESEND_LEFT_NEWER_PREFIX = "그 사이 더 새로 읽은 보스시간이 올라온 보스 ";
inline constexpr const char* cMSG_RESEND_LEFT_NEWER_SUFFIX = "개는 보내지 않았습니다.";
// The button that sends the kept records again (shown only while some are kept).
inline constexpr const char* cLABEL_RESEND_BOTAM = "보스시간표 다시 보내기";
// The kept records are sent again (followed by how many).
inline constexpr const char* cLOG_RESENDING_UNSENT_BOTAM = "보관한 보스시간표를 다시 보냄: ";
// Kept records given up because the program ends, followed by how many.
inline constexpr const char* cLOG_UNSENT_BOTAM_DISCARDED = "보내지 못한 보스시간표를 버림: ";
// At start-up, while the store has not answered yet (a small window).
inline constexpr const char* cMSG_CONNECTING_TO_STORE = "Firestore DB에 연결하는 중입니다...";
// The version check could not be made (an error box, the cause on its second
// line; the program ends): the store could not be reached, or its answer
// could not be used.
inline constexpr const char* cMSG_VERSION_STORE_UNREACHABLE =
    "Firestore DB에 연결하지 못해 앱 버전을 확인하지 못했습니다.";
inline constexpr const char* cMSG_VERSION_READ_FAILED = "Firestore DB에서 앱 버전 정보를 가져오지 못했습니다.";
// A TLS connection whose server certificate could not be verified (it does
// not chain to a trusted root, or names another host): followed by the host
// and the reason, it is part of the error text that reaches the boxes.
inline constexpr const char* cMSG_TLS_NOT_VERIFIED = "보안 연결을 확인할 수 없어 서버에 연결하지 않았습니다: ";
// A scan that ended with an error (an error box); the error's own text
// follows on a second line.
inline constexpr const char* cMSG_BOTAM_SCAN_FAILED = "보스시간표를 읽지 못했습니다.";
// The reasons of a scan that read nothing, each the second line of that box.
// The timetable's part of the game window did not change on the open click
// (and shows no clock icon): the game ignored the click, or it went elsewhere.
inline constexpr const char* cMSG_GAME_DID_NOT_REACT = "오딘이 클릭에 반응하지 않아 보스시간표를 열지 못했습니다.";
// The capture of the game window is black (exclusive full screen).
inline constexpr const char* cMSG_GAME_CAPTURE_BLACK =
    "오딘 화면이 검게만 캡처됩니다. 오딘을 전체 화면 대신 창 모드로 실행해 주세요.";
// No chapter that was read showed a single clock icon.
inline constexpr const char* cMSG_NO_CLOCK_ICON_FOUND =
    "읽은 챕터에서 보스 시계 아이콘을 하나도 찾지 못했습니다. 오딘의 사용자인터페이스 배율이 0.8인지 확인해 주세요.";
// Clock icons were found, but not one remaining time beside them was read.
inline constexpr const char* cMSG_NO_BOSS_TIME_READ = "시계 아이콘 옆의 남은 시간을 하나도 읽지 못했습니다.";
// The game window before the first click: not in front, or not of the size
// or at the place the tables hold for. The last two are followed by what the
// window is and what it should be: "... (지금 1280 x 800, 필요한 크기 1600 x
// 1005)", "... (지금 (200, 120), 필요한 위치 (10, 10))".
inline constexpr const char* cMSG_GAME_NOT_IN_FRONT = "오딘창을 맨 앞으로 가져오지 못해 클릭하지 않았습니다.";
// Before each click: another window stays in front of the game or over the
// click point after the game was brought back; its title (quoted, on one
// line, cut) follows.
inline constexpr const char* cMSG_OTHER_WINDOW_OVER_GAME = "다른 창이 오딘창을 가리고 있어 클릭하지 않았습니다: ";
// The screen was locked, or another user's session shown, during a scan.
inline constexpr const char* cMSG_SCREEN_LOCKED =
    "화면이 잠겨 있거나 다른 사용자로 전환되어 클릭하지 않았습니다. 화면 잠금을 풀고 다시 시작해 주세요.";
// The primary display changed to another supported resolution class during
// a scan (to an unsupported one: cMSG_CHANGED_TO_UNSUPPORTED_RESOLUTION).
inline constexpr const char* cMSG_RESOLUTION_CHANGED_DURING_SCAN =
    "보스시간표를 읽는 중에 해상도가 바뀌어 클릭하지 않았습니다. 다시 시작해 주세요.";
inline constexpr const char* cMSG_GAME_WINDOW_SIZE_WRONG = "오딘창 크기를 맞추지 못해 클릭하지 않았습니다.";
inline constexpr const char* cMSG_GAME_WINDOW_PLACE_WRONG = "오딘창을 옮기지 못해 클릭하지 않았습니다.";
inline constexpr const char* cMSG_GAME_WINDOW_NOW = " (지금 ";
inline constexpr const char* cMSG_GAME_WINDOW_WANTED_SIZE = ", 필요한 크기 ";
inline constexpr const char* cMSG_GAME_WINDOW_WANTED_PLACE = ", 필요한 위치 ";

// The main window's own answers (our additions). A scan start with no game
// window chosen (none found, or the search not made): the failed-scan box's
// second line.
inline constexpr const char* cMSG_NO_ODIN_WINDOW_CHOSEN =
    "선택된 오딘창이 없습니다. 오딘을 실행한 후 '오딘창 다시 찾기'를 눌러 오딘창을 골라 주세요.";
// A start pressed while a delivery is still trying the store (a notice).
inline constexpr const char* cMSG_DELIVERY_UNDER_WAY =
    "보스시간표를 세린도에게 보내는 중입니다. 보내기가 끝난 후에 다시 시작해 주세요.";
// "오딘창 크기조정" could not give the game window its size (an error box; the
// window's size now and the one wanted, or the failure, on its second line).
inline constexpr const char* cMSG_RESET_SIZE_FAILED = "오딘창 크기를 바꾸지 못했습니다.";
// A store call that failed in a way the store's own answers do not cover (an
// error box, the failure on its second line).
inline constexpr const char* cMSG_STORE_JOB_FAILED = "Firestore DB 작업 중 오류가 발생했습니다.";
// The system kept another window in front at a scan's outcome: the main
// window's taskbar button flashes instead (an info line).
// A second start in a working folder where the program already runs (an
// info line, the folder follows), and a folder lock that could not be made
// (an error line, the reason follows; the program runs on).
inline constexpr const char* cLOG_ALREADY_RUNNING = "이 폴더에서 이미 실행 중인 프로그램의 창을 앞으로 가져오고 끝냄: ";
inline constexpr const char* cLOG_INSTANCE_LOCK_FAILED = "실행 중 표시를 만들지 못함: ";
inline constexpr const char* cLOG_INSTANCE_RECORD_FAILED = "실행 중인 프로세스 번호를 남기지 못함: ";
inline constexpr const char* cLOG_HOLDER_WINDOW = "이 폴더의 프로그램 창을 앞으로 가져옴: 프로세스 ";
inline constexpr const char* cLOG_HOLDER_UNKNOWN = "이 폴더의 프로그램을 알아내지 못해 제목으로 창을 찾음: ";
inline constexpr const char* cLOG_HOLDER_WINDOW_NOT_FOUND =
    "이 폴더의 프로그램 창을 찾지 못해 제목으로 창을 찾음: 프로세스 ";
// An unsupported resolution or scale after a display change, checked again
// before it ends the program (info lines).
inline constexpr const char* cLOG_DISPLAY_UNSUPPORTED_RECHECK = "지원되지 않는 화면 설정: 잠시 후 다시 확인함";
inline constexpr const char* cLOG_DISPLAY_SUPPORTED_AGAIN = "화면 설정이 다시 지원되는 값으로 돌아옴";
inline constexpr const char* cLOG_OUTCOME_WINDOW_FLASHED = "결과 창을 앞으로 가져오지 못해 작업 표시줄 단추를 깜빡임";

// Clipboard timetable.
inline constexpr const char* cCLIPBOARD_PASSED_PREFIX = "출현중 혹은 지나감 - ";

// Recognised words.
inline constexpr const char* cTEXT_APPEARING_NOW = "출현중";
inline constexpr const char* cTEXT_REMAINING = "남음";
inline constexpr const char* cTEXT_BLESSED = "축복";

// Error margins of a boss-time record: the smallest unit its time span shows.
inline constexpr const char* cERROR_MARGIN_DAY = "day";
inline constexpr const char* cERROR_MARGIN_HOUR = "hour";
inline constexpr const char* cERROR_MARGIN_MINUTE = "minute";
inline constexpr const char* cERROR_MARGIN_SECOND = "second";

// Fixed parts of log lines.
inline constexpr const char* cLOG_GET_WIN_RES_TYPE = "get_win_res_type - ";
inline constexpr const char* cLOG_ON_DISPLAY_CHANGED = "on_display_changed";
inline constexpr const char* cLOG_CHECK_DISPLAY_RESOLUTION = "check_display_resolution";
inline constexpr const char* cLOG_CHECK_AND_SET_RES_TEXTCTRL = "check_and_set_res_textCtrl";
// Our own additions: the scale re-check after a display, DPI or settings
// change; the notices of a DPI and of a settings change (Windows); and the
// scale measured from the density of the session's start, followed by why
// the monitor's current one was not available.
inline constexpr const char* cLOG_CHECK_DISPLAY_SCALE = "check_display_scale";
inline constexpr const char* cLOG_ON_DPI_CHANGED = "on_dpi_changed";
inline constexpr const char* cLOG_ON_SETTING_CHANGED = "on_setting_changed";
inline constexpr const char* cLOG_SCALE_AT_SESSION_START = "get_scale_factor - 로그인 시점의 배율로 측정: ";
inline constexpr const char* cLOG_USER_SETTING_READ_FAILED = "사용자 지정 설정값 읽기 중 예외 발생: ";
// Our own additions: a settings value of the wrong kind or range (followed by
// the key), and a settings file that could not be written (followed by why).
inline constexpr const char* cLOG_USER_SETTING_INVALID_VALUE = "사용자 지정 설정값이 잘못되어 기본값으로 바꿈: ";
inline constexpr const char* cLOG_USER_SETTING_WRITE_FAILED = "사용자 지정 설정값 저장 실패: ";
// Follow the read failure's description: the unreadable file was kept under
// the name that follows, or (with the reason) could not be kept, and then it
// is left as it is instead of being replaced by the defaults.
inline constexpr const char* cLOG_USER_SETTING_KEPT_AS = "; 읽지 못한 파일은 다음 이름으로 보관함: ";
// The log file cannot be written (followed by the file and why).
inline constexpr const char* cLOG_LOG_FILE_FAILED = "로그 파일을 쓸 수 없어 표준 오류에만 기록함: ";
inline constexpr const char* cLOG_USER_SETTING_NOT_KEPT = "; 읽지 못한 파일을 보관하지 못해 그대로 둠: ";
// Our own additions: after cLOG_USER_SETTING_INVALID_VALUE, where the file
// was copied before its first value was replaced, or why it was not.
inline constexpr const char* cLOG_USER_SETTING_VALUE_KEPT_AS = "; 바꾸기 전 파일은 다음 이름으로 보관함: ";
inline constexpr const char* cLOG_USER_SETTING_VALUE_NOT_KEPT = "; 바꾸기 전 파일을 보관하지 못해 그대로 둠: ";
inline constexpr const char* cLOG_GUILD_INFO_NONE = "guild_info 없음";
inline constexpr const char* cLOG_UNSUPPORTED_RES_SCAN = "지원하지 않는 해상도에서 시간표 읽기 시도...";
inline constexpr const char* cLOG_CHAP_PASS_SUFFIX = " 보탐 체크 패쓰";
inline constexpr const char* cLOG_LOC_PREFIX = "loc: ";
inline constexpr const char* cLOG_CLOCK_ICON_NOT_FOUND = "시계아이콘 위치 못찾음:";
inline constexpr const char* cLOG_BLESSED_RESULT_YES = "축복받은 검토 결과 : 축복받은 ";
inline constexpr const char* cLOG_BLESSED_RESULT_NO = "축복받은 검토 결과 : 그냥 ";
// An error that ended a scan, followed by its message.
inline constexpr const char* cLOG_BOTAM_CHECK_FAILED = "보스시간 읽기 중 예외 발생: ";
// The open click changed nothing, but the timetable shows clock icons: it
// was open already (a scan that ended early leaves it open).
inline constexpr const char* cLOG_TIMETABLE_ALREADY_OPEN = "보스시간표가 이미 열려 있음";
// Before a click the game was not in front or under the click point: it is
// brought back; what stood in front follows (the reason the scan would give).
inline constexpr const char* cLOG_GAME_BROUGHT_BACK = "클릭 전에 오딘창을 다시 맨 앞으로 가져옴: ";
// The timetable showed only after the open click's wait, followed by how
// much later ("300 ms").
inline constexpr const char* cLOG_TIMETABLE_SHOWED_LATE = "보스시간표가 늦게 열림: ";
inline constexpr const char* cLOG_FIRESTORE_INIT_COMPLETE = "firestore init complete";
inline constexpr const char* cLOG_NO_APP_VERSION = "등록된 앱의 버전이 없음.";
inline constexpr const char* cLOG_VERSION_PREFIX = "Version : ";
inline constexpr const char* cLOG_BATCH_UPDATED = "배치업데이트 됨";
// A batch that was not written, followed by the store's status and message
// (or what the batch's own check refused).
inline constexpr const char* cLOG_BATCH_UPDATE_FAILED = "배치업데이트 실패: ";
// A commit whose answer was lost, whose documents read back hold what it
// wrote, followed by the failure that lost the answer.
inline constexpr const char* cLOG_BATCH_CONFIRMED_BY_READING =
    "배치업데이트 응답은 못 받았지만 다시 읽어 보니 저장됨: ";
// A resend left the documents that changed since the scan, followed by their
// boss names.
inline constexpr const char* cLOG_RESEND_LEFT_NEWER = "스캔 뒤에 바뀐 보스시간은 다시 보내지 않음: ";

}  // namespace serindo
