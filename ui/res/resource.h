#pragma once

// Numbers of the resources and controls of the main window.

inline constexpr int IDR_MAINFRAME = 128;            // program icon (32x32 and 16x16)
inline constexpr int IDD_SPEEDTEST_DIALOG = 102;     // main window template
inline constexpr int IDP_SOCKETS_INIT_FAILED = 103;  // string: start-up check failed

// Strings of the lists' context menu, the CSV export, the row details and the history window.
inline constexpr int IDS_COPY_SELECTED = 200;
inline constexpr int IDS_COPY_LIST = 201;
inline constexpr int IDS_COPY_ALL_LISTS = 202;
inline constexpr int IDS_SAVE_CSV = 203;
inline constexpr int IDS_SAVE_CSV_TITLE = 204;
inline constexpr int IDS_CSV_FILTER = 205;
inline constexpr int IDS_CSV_FILE_NAME = 206;    // %1: date and time
inline constexpr int IDS_CSV_LIST_HEADER = 207;  // header of the column naming the list
inline constexpr int IDS_SAVE_FAILED = 208;      // %1: file, %2: cause
inline constexpr int IDS_SAVE_CANNOT_CREATE = 209;
inline constexpr int IDS_SAVE_CANNOT_WRITE = 210;
inline constexpr int IDS_SAVE_CANNOT_REPLACE = 211;
inline constexpr int IDS_HOST_DETAILS = 220;  // %1..%8: the figures of a host
inline constexpr int IDS_NONE = 221;
inline constexpr int IDS_MS = 222;             // %1: milliseconds
inline constexpr int IDS_HISTORY_TITLE = 230;  // %1: the row's label
inline constexpr int IDS_HISTORY_FIGURES =
    231;  // %1..%5: lowest, average, highest, losses, results
inline constexpr int IDS_HISTORY_EMPTY = 232;
inline constexpr int IDS_HISTORY_STOPPED = 233;

// Strings of choosing a node: the recommendation line, empty-state lines, jitter, history.
inline constexpr int IDS_RECOMMEND_IDLE = 300;
inline constexpr int IDS_RECOMMEND_MEASURING = 301;  // %1: seconds left
inline constexpr int IDS_RECOMMEND_NONE = 302;
inline constexpr int IDS_RECOMMEND = 303;  // %1 label, %2 average, %3 loss, %4 jitter, %5 span
inline constexpr int IDS_SPAN_MINUTES = 304;
inline constexpr int IDS_SPAN_SECONDS = 305;
inline constexpr int IDS_EMPTY_MISSING = 310;     // %1 file, %2 folder
inline constexpr int IDS_EMPTY_UNREADABLE = 311;  // %1 file, %2 folder
inline constexpr int IDS_EMPTY_NO_HOSTS = 312;    // %1 file, %2 folder
inline constexpr int IDS_EMPTY_OTHER_CASE = 313;  // %1 the file there, %2 the name looked for
inline constexpr int IDS_HOST_JITTER = 320;       // %1: jitter with its unit
inline constexpr int IDS_JITTER_HEADER = 321;
inline constexpr int IDS_OPEN_HISTORY = 322;
inline constexpr int IDS_RECOMMEND_SHORT = 324;  // IDS_RECOMMEND without the span

inline constexpr int IDC_STATIC = -1;  // controls that nobody addresses
inline constexpr int IDC_LIST_SERVERS = 1003;
inline constexpr int IDC_HOST_COMBO = 1004;
inline constexpr int IDC_ADD = 1005;
inline constexpr int IDC_DELETE = 1006;
inline constexpr int IDC_RUN = 1007;
inline constexpr int IDC_TARGET_EDIT = 1008;
inline constexpr int IDC_TEST_PING = 1009;
inline constexpr int IDC_RESULT = 1010;
inline constexpr int IDC_BUTTON1 = 1011;
inline constexpr int IDC_LIST_TELECOM = 1012;
inline constexpr int IDC_LIST_NETCOM = 1013;
inline constexpr int IDC_USER_TELECOM = 1014;
inline constexpr int IDC_USER_NETCOM = 1015;
inline constexpr int IDC_USER_OTHER1 = 1016;
inline constexpr int IDC_USER_OTHER2 = 1017;
inline constexpr int IDC_WEBSITE = 1020;
inline constexpr int IDC_DOWNLOAD = 1021;
