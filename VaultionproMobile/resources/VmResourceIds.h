// The numbers by which the program names its texts, commands, dialogs and
// images. Texts are looked up in the string table by these numbers
// (VmStringTable.h); images and pages are Qt resources named after them
// (VmResources.h). Numbers below 20000 are the design's own; 20000 and up are
// ours, for texts of dialogs and messages the design does not number.
#pragma once

#include "platform/WinTypes.h"

// Framework texts and commands.
constexpr UINT IDS_CANCEL = 2;
constexpr UINT IDS_BUTTON_YES = 6;
constexpr UINT IDS_BUTTON_NO = 7;
constexpr UINT IDS_YES_FOR_ALL = 102;
constexpr UINT IDS_NO_FOR_ALL = 103;
constexpr UINT IDS_CONTINUE = 11;
constexpr UINT IDP_OLE_INIT_FAILED = 101;
constexpr UINT AFX_IDS_APP_TITLE = 57344;
constexpr UINT ID_FILE_NEW = 57600;
constexpr UINT ID_FILE_OPEN = 57601;
// The status bar and its indicator panes.
constexpr UINT AFX_IDW_STATUS_BAR = 59393;
constexpr UINT ID_INDICATOR_CAPS = 59137;
constexpr UINT ID_INDICATOR_NUM = 59138;
constexpr UINT ID_INDICATOR_SCRL = 59139;

// The program's texts.
constexpr UINT IDS_ACCESS_DENIED = 10007;
constexpr UINT IDS_ENCRYPTED = 10008;
constexpr UINT IDS_UNENCRYPTED_FILES_LEFT = 10009;
constexpr UINT IDS_ENCRYPT_DECRYPTED_FILE = 10010;
constexpr UINT IDS_DELETE_DECRYPTED_FILES = 10011;
constexpr UINT IDS_TEMP_COPY_WARNING = 10014;
constexpr UINT IDS_WARNING = 10015;
constexpr UINT IDS_DONT_SHOW_AGAIN = 10016;
constexpr UINT IDS_LOGIN_PROCEDURE_ERROR = 10019;
constexpr UINT IDS_INVALID_PASSWORD = 10021;
constexpr UINT IDS_PASSWORD_EMPTY = 10022;
constexpr UINT IDS_LOGGED_IN_AS = 10023;
constexpr UINT IDS_AGENT_ADDON_ACTIVE = 10024;
constexpr UINT IDS_FILE_CORRUPTED = 10025;
constexpr UINT IDS_STATUS_INVALID_PASSWORD = 10026;
constexpr UINT IDS_UNSUPPORTED_VERSION = 10027;
constexpr UINT IDS_COLUMN_STATUS = 10028;
constexpr UINT IDS_COLUMN_ENCRYPTION = 10029;
constexpr UINT IDS_DELETE_TEMPORARY_ONLY = 10031;
constexpr UINT IDS_DELETE_ALL_DECRYPTED = 10032;
constexpr UINT IDS_COLUMN_NAME = 10033;
constexpr UINT IDS_COLUMN_SIZE = 10034;
constexpr UINT IDS_COLUMN_TYPE = 10035;
constexpr UINT IDS_COLUMN_MODIFIED = 10036;
constexpr UINT IDS_LOGGING_START_FAILED = 10037;
constexpr UINT IDS_MOBILE_KEY_ONLY = 10038;
constexpr UINT IDS_ADD_MAIN_TYPE = 10039;
constexpr UINT IDS_DRIVE_DISABLED = 10040;
constexpr UINT IDS_COLUMN_PASSWORD_TITLE = 10041;
constexpr UINT IDS_RULE_UPPER_LOWER = 10043;
constexpr UINT IDS_RULE_NUMBERS = 10044;
constexpr UINT IDS_RULE_SPECIAL = 10045;
constexpr UINT IDS_RULE_MIN_LENGTH = 10046;
constexpr UINT IDS_RULE_TITLE = 10047;
constexpr UINT IDS_LOGIN_WAIT = 10050;
constexpr UINT IDS_WANT_TO_CONTINUE = 10051;

// Commands; the file operations' ids are also the ids of their captions.
constexpr UINT ID_ENCRYPT = 10000;
constexpr UINT ID_DECRYPT = 10001;
constexpr UINT ID_DECRYPT_TO = 10002;
constexpr UINT ID_FOLDER_UP = 10004;
// The Language bar's list; its text is the list's caption.
constexpr UINT ID_LANGUAGE = 10005;
constexpr UINT ID_SETTINGS = 10012;
constexpr UINT ID_CHANGE_PASSWORD = 10013;
constexpr UINT ID_SHOW_PASSWORD_TITLE = 10042;
constexpr UINT ID_SHOW_MANUAL = 10060;

// Dialog templates and controls.
constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDD_LOGIN = 104;
constexpr UINT IDD_LOGIN_SHORT_PAGE = 105;
constexpr UINT IDD_LOGIN_FULL_PAGE = 106;
constexpr UINT IDD_SETTINGS = 134;
constexpr UINT IDD_KEYSET_ACCESS = 138;
constexpr UINT IDD_PASSWORD = 139;
constexpr UINT IDD_START_SCREEN = 140;
constexpr UINT IDR_MAINFRAME = 128;
// The tool bars: Standard (IDR_MAINFRAME), Address and Language.
constexpr UINT IDR_ADDRESS_BAR = 129;
constexpr UINT IDR_LANGUAGE_BAR = 130;
// The address box on the Address bar.
constexpr UINT IDC_ADDRESS_BOX = 1005;
constexpr UINT IDC_RADIO_GROUP = 1003;
constexpr UINT IDC_OPTIONS = 1006;
constexpr UINT IDC_PASSWORD = 1008;
constexpr UINT IDC_CLIENT_HOLDER = 1009;
constexpr UINT IDC_KEYSET_PASSWORD = 1011;
constexpr UINT IDC_USER_NAME = 1014;
constexpr UINT IDC_RADIO_COMMON = 1016;
constexpr UINT IDC_RADIO_INDIVIDUAL = 1017;
constexpr UINT IDC_DONT_SHOW_AGAIN = 1111;
// The radio buttons of the deletion question at close.
constexpr UINT IDC_DELETE_ALL_DECRYPTED = 0xFF00;
constexpr UINT IDC_DELETE_TEMPORARY_ONLY = 0xFF01;
constexpr UINT IDC_START_CANCEL = 5000;
constexpr UINT IDC_START_AGREE = 5001;
constexpr UINT IDC_START_AGREEMENT = 5002;
constexpr UINT IDC_START_HYPERLINK = 5003;

// Images.
constexpr UINT IDI_PROGRAM = 1010;
constexpr UINT IDI_KEYS = 1013;
constexpr UINT IDB_MAKER_LOGO = 200;
constexpr UINT IDB_SPLASH = 10053;
constexpr UINT IDB_BUTTON_NORMAL = 10056;
constexpr UINT IDB_BUTTON_HOT = 10057;
constexpr UINT IDR_AGREEMENT = 10058;
constexpr UINT IDB_EDITION_LOGO = 10059;
// The resource type of images the start screen's loader reads.
constexpr UINT RT_START_SCREEN_IMAGE = 10052;
// The deployment resources (resource type "VPM").
constexpr UINT IDR_VPM_PERMISSION_FLAGS = 131;
constexpr UINT IDR_VPM_CLOSE_FLAGS = 136;
constexpr UINT IDR_VPM_REPOSITORY = 137;

// Our own texts.
constexpr UINT IDS_OK = 20001;
constexpr UINT IDS_PASSWORD_NOT_CP1252 = 20002;
constexpr UINT IDS_EDITION_CAPTION = 20003;
constexpr UINT IDS_OPEN_DOCUMENT_FAILED = 20004;
constexpr UINT IDS_YES = 20005;
constexpr UINT IDS_NO = 20006;
// The file list's progress display and its reports.
constexpr UINT IDS_FILES_DONE = 20007;
constexpr UINT IDS_DECRYPT_TO_FAILED = 20008;
constexpr UINT IDS_COPIES_NOT_DELETED = 20009;
// Copies the close-time deletion did not find where the program made them.
constexpr UINT IDS_COPIES_NOT_FOUND = 20113;
// Copies and copied folders the close-time deletion kept: changed or replaced
// since they were made.
constexpr UINT IDS_COPIES_CHANGED = 20130;
// Why a copied folder stays: a copy deleted from it that another program
// still holds open, which the FUSE library keeps there under a hidden name.
constexpr UINT IDS_COPIES_DELETED_HELD = 20132;
constexpr UINT IDS_TARGET_INSIDE_SOURCE = 20010;
// The report of the files a command could not process, and the reasons.
constexpr UINT IDS_FILES_FAILED = 20011;
constexpr UINT IDS_FAILED_IN_USE = 20012;
constexpr UINT IDS_FAILED_NOT_FOUND = 20013;
// Its device pulled, detached or its driver ended.
constexpr UINT IDS_FAILED_DEVICE_GONE = 20129;
// The engine translates no file with more than one name (a hard link).
constexpr UINT IDS_FAILED_SECOND_NAME = 20131;
constexpr UINT IDS_FAILED_ACCESS_DENIED = 20014;
constexpr UINT IDS_FAILED_DISK_FULL = 20015;
constexpr UINT IDS_FAILED_NO_KEY = 20016;
constexpr UINT IDS_FAILED_CODE = 20017;
constexpr UINT IDS_FAILED_NAME_REFUSED = 20120;
constexpr UINT IDS_FAILED_NAME_TOO_LONG = 20121;
constexpr UINT IDS_FAILED_TOO_LARGE = 20122;
constexpr UINT IDS_FILES_HALF_DONE = 20123;
// Copies a command was making that failed and could not be removed (their
// device went): they stay where they were being made, unfinished.
constexpr UINT IDS_COPIES_UNFINISHED = 20133;
constexpr UINT IDS_FAILED_NAME_TAKEN = 20124;
// Why a command left a file with a journal beside it as it was.
constexpr UINT IDS_FAILED_JOURNAL_NOT_ITS = 20125;
constexpr UINT IDS_FAILED_JOURNAL_SECTOR = 20126;
constexpr UINT IDS_FAILED_JOURNAL_OTHER_USER = 20127;
constexpr UINT IDS_FAILED_JOURNAL_AT_WORK = 20128;
// The main frame's bars: their captions and the tip of the manual's button.
constexpr UINT IDS_BAR_STANDARD = 20020;
constexpr UINT IDS_BAR_ADDRESS = 20021;
constexpr UINT IDS_BAR_LANGUAGE = 20022;
constexpr UINT IDS_TIP_SHOW_MANUAL = 20023;
// The file list's row menu and header menu.
constexpr UINT IDS_MENU_OPEN = 20030;
constexpr UINT IDS_MENU_OPEN_WITH = 20031;
constexpr UINT IDS_MENU_SORT_ASCENDING = 20032;
constexpr UINT IDS_MENU_SORT_DESCENDING = 20033;
constexpr UINT IDS_MENU_ALIGNMENT = 20034;
constexpr UINT IDS_MENU_ALIGN_LEFT = 20035;
constexpr UINT IDS_MENU_ALIGN_CENTER = 20036;
constexpr UINT IDS_MENU_ALIGN_RIGHT = 20037;
// The program chooser of "Open with...".
// The row menu's entries besides opening, their help texts in the status bar,
// the Properties dialog and the refusals of a rename or a move to the trash.
constexpr UINT IDS_MENU_RENAME = 20050;
constexpr UINT IDS_MENU_TRASH = 20051;
constexpr UINT IDS_MENU_PROPERTIES = 20052;
constexpr UINT IDS_TIP_OPEN = 20053;
constexpr UINT IDS_TIP_OPEN_WITH = 20054;
constexpr UINT IDS_TIP_RENAME = 20055;
constexpr UINT IDS_TIP_TRASH = 20056;
constexpr UINT IDS_TIP_PROPERTIES = 20057;
constexpr UINT IDS_PROP_TITLE = 20058;
constexpr UINT IDS_PROP_NAME = 20059;
constexpr UINT IDS_PROP_TYPE = 20060;
constexpr UINT IDS_PROP_FOLDER = 20061;
constexpr UINT IDS_PROP_SIZE = 20062;
constexpr UINT IDS_PROP_MODIFIED = 20063;
constexpr UINT IDS_PROP_ACCESSED = 20064;
constexpr UINT IDS_PROP_PERMISSIONS = 20065;
constexpr UINT IDS_PROP_ENCRYPTION = 20066;
constexpr UINT IDS_NOT_ENCRYPTED = 20090;
constexpr UINT IDS_RENAME_EXISTS = 20067;
constexpr UINT IDS_RENAME_INVALID = 20068;
constexpr UINT IDS_RENAME_LINK = 20069;
constexpr UINT IDS_RENAME_JOURNAL = 20070;
constexpr UINT IDS_RENAME_FAILED = 20071;
constexpr UINT IDS_TRASH_FAILED = 20072;
constexpr UINT IDS_TRASH_JOURNAL_INSIDE = 20073;
constexpr UINT IDS_RENAME_NAME_JOURNALLED = 20074;
// A rename that stopped at its passing name, and could not go back.
constexpr UINT IDS_RENAME_STRANDED = 20075;
// Names that are not text.
constexpr UINT IDS_TRASH_NOT_TEXT = 20100;
constexpr UINT IDS_RENAME_NOT_TEXT = 20103;
constexpr UINT IDS_PATH_NOT_TEXT = 20104;
// An item that is or holds what the run decrypted.
constexpr UINT IDS_TRASH_DECRYPTED = 20101;
// The program's own files, which the commands pass over, and an item that no
// trash folder may take.
constexpr UINT IDS_OWN_FILES_LEFT = 20110;
constexpr UINT IDS_TRASH_OWN_FILES = 20111;
constexpr UINT IDS_TRASH_NO_FOLDER = 20112;
constexpr UINT IDS_OPEN_WITH_CAPTION = 20040;
constexpr UINT IDS_OPEN_WITH_PROMPT = 20041;
constexpr UINT IDS_OPEN_WITH_NONE = 20042;
// Nothing opened a file: the message that says so and offers "Open with...".
constexpr UINT IDS_OPEN_FAILED = 20043;
constexpr UINT IDS_OPEN_FAILED_CHOOSE = 20044;
// The prompt for a smart card's PIN.
constexpr UINT IDS_CARD_PIN_CAPTION = 20080;
constexpr UINT IDS_CARD_PIN_PROMPT = 20081;
constexpr UINT IDS_CARD_PIN_COUNT_LOW = 20082;
constexpr UINT IDS_CARD_PIN_FINAL_TRY = 20083;
constexpr UINT IDS_CARD_PIN_PAD = 20084;
// The file list's size unit.
constexpr UINT IDS_SIZE_KB = 20091;
// Template 100, the About dialog.
constexpr UINT IDS_ABOUT_CAPTION = 21000;
constexpr UINT IDS_ABOUT_PRODUCT = 21001;
constexpr UINT IDS_ABOUT_NOTICE = 21002;
constexpr UINT IDS_ABOUT_VERSION = 21003;
// Templates 104 to 106, the user-list login dialog and its pages.
constexpr UINT IDS_LOGIN_CAPTION = 21040;
constexpr UINT IDS_LOGIN_OPTIONS = 21041;
constexpr UINT IDS_LOGIN_CLIENT_HOLDER = 21042;
constexpr UINT IDS_LOGIN_SHORT_TEXT = 21050;
constexpr UINT IDS_LOGIN_SHORT_PASSWORD = 21051;
constexpr UINT IDS_LOGIN_FULL_TEXT = 21060;
constexpr UINT IDS_LOGIN_FULL_USER = 21061;
constexpr UINT IDS_LOGIN_FULL_PASSWORD = 21062;
// Template 134, the Settings dialog.
constexpr UINT IDS_SETTINGS_CAPTION = 21340;
constexpr UINT IDS_SETTINGS_GROUP = 21341;
constexpr UINT IDS_SETTINGS_COMMON = 21342;
constexpr UINT IDS_SETTINGS_GROUP_TYPE = 21343;
constexpr UINT IDS_SETTINGS_INDIVIDUAL = 21344;
// Template 138, the key-set access dialog.
constexpr UINT IDS_KEYSET_CAPTION = 21380;
constexpr UINT IDS_KEYSET_PROMPT = 21381;
constexpr UINT IDS_KEYSET_USER = 21382;
constexpr UINT IDS_KEYSET_PASSWORD = 21383;
constexpr UINT IDS_KEYSET_EXPLANATION = 21384;
// Template 139, the password prompt.
constexpr UINT IDS_PASSWORD_CAPTION = 21390;
constexpr UINT IDS_PASSWORD_PROMPT = 21391;
