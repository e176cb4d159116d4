#pragma once

// Numbers of the strings in the string table (texts/string_table.cpp).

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
inline constexpr int IDS_HISTORY_EMPTY = 232;
inline constexpr int IDS_HISTORY_STOPPED = 233;
inline constexpr int IDS_SAVE_THROUGH_LINK = 216;  // a symbolic link is at the chosen path

// Strings of the report for support.
inline constexpr int IDS_MAKE_REPORT = 290;
inline constexpr int IDS_REPORT_TITLE = 291;
inline constexpr int IDS_REPORT_FILTER = 292;
inline constexpr int IDS_REPORT_FILE_NAME = 293;  // %1: date and time

// Strings of the measurement record: the history window's ranges, figures and legend, clearing
// the record, and the line that tells why the record cannot be written.
inline constexpr int IDS_HISTORY_RANGE_10M = 1900;
inline constexpr int IDS_HISTORY_RANGE_1H = 1901;
inline constexpr int IDS_HISTORY_RANGE_24H = 1902;
inline constexpr int IDS_HISTORY_RANGE_7D = 1903;
inline constexpr int IDS_HISTORY_RANGE_ALL = 1904;
// %1 range, %2 its clock times, %3..%5 lowest, average, highest, %6 loss rate, %7 losses,
// %8 probes
inline constexpr int IDS_HISTORY_RANGE_FIGURES = 1905;
inline constexpr int IDS_HISTORY_LEGEND_RTT = 1906;
inline constexpr int IDS_HISTORY_LEGEND_LOSS = 1907;
inline constexpr int IDS_HISTORY_LEGEND_ALERT = 1908;
inline constexpr int IDS_CLEAR_RECORD = 1910;
inline constexpr int IDS_CLEAR_RECORD_CONFIRM = 1911;  // %1: the record file
// %1: the record file, %2: the cause (or the damaged file's new name)
inline constexpr int IDS_RECORD_CANNOT_OPEN = 1920;
inline constexpr int IDS_RECORD_READ_ONLY = 1921;
inline constexpr int IDS_RECORD_DISK_FULL = 1922;
inline constexpr int IDS_RECORD_LOCKED = 1923;
inline constexpr int IDS_RECORD_CORRUPT = 1924;
inline constexpr int IDS_RECORD_NEWER = 1925;
inline constexpr int IDS_RECORD_IO = 1926;
// Strings of the route view.
inline constexpr int IDS_ROUTE_TRACE = 240;        // the context menu's action
inline constexpr int IDS_ROUTE_TITLE = 241;        // %1: the row's label
inline constexpr int IDS_ROUTE_COLUMNS = 242;      // the column headers, separated by tabs
inline constexpr int IDS_ROUTE_LOSS_BEGINS = 243;  // %1: the hop
inline constexpr int IDS_ROUTE_NO_LOSS = 244;
inline constexpr int IDS_ROUTE_NOT_REACHED = 245;
inline constexpr int IDS_ROUTE_STARTING = 246;
inline constexpr int IDS_ROUTE_HOP_NOT_BLAMED = 247;
inline constexpr int IDS_ROUTE_HOP_SILENT = 248;
inline constexpr int IDS_ROUTE_HOP_LOSS_BEGINS = 249;
inline constexpr int IDS_ROUTE_TABLE_NAME = 250;
inline constexpr int IDS_ROUTE_SUMMARY_NAME = 251;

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

// Alerts about server nodes' lines: notifications, tray tooltips, the context menu.
inline constexpr int IDS_ALERT_APP_NAME = 260;
inline constexpr int IDS_ALERT_BAD_TITLE = 261;
inline constexpr int IDS_ALERT_RECOVERED_TITLE = 262;
inline constexpr int IDS_ALERT_BAD_LOSS = 263;     // %1 node, %2 clock time, %3 loss
inline constexpr int IDS_ALERT_BAD_LATENCY = 264;  // %1 node, %2 time, %3 average, %4 word
inline constexpr int IDS_ALERT_BAD_BOTH = 265;     // %1 node, %2 time, %3 loss, %4, %5
inline constexpr int IDS_ALERT_RECOVERED = 266;    // %1 node, %2 time, %3 loss, %4 average
inline constexpr int IDS_PAUSE_ALERTS = 267;
inline constexpr int IDS_RESUME_ALERTS = 268;
inline constexpr int IDS_TRAY_IDLE = 269;
inline constexpr int IDS_TRAY_GOOD = 270;
inline constexpr int IDS_TRAY_BAD = 271;   // %1: the bad nodes, one a line
inline constexpr int IDS_TRAY_MORE = 272;  // %1: how many more
inline constexpr int IDS_TRAY_PAUSED = 273;

// The window's title, font and control captions, as the window template names them.
inline constexpr int IDS_DIALOG_CAPTION = 400;
inline constexpr int IDS_DIALOG_FONT = 401;  // the template's font face
inline constexpr int IDS_CAPTION_ADD = 402;
inline constexpr int IDS_CAPTION_DELETE = 403;
inline constexpr int IDS_CAPTION_RESULT = 404;
inline constexpr int IDS_CAPTION_BUTTON1 = 405;
inline constexpr int IDS_CAPTION_SERVER_LIST = 406;
inline constexpr int IDS_CAPTION_TELECOM_LIST = 407;
inline constexpr int IDS_CAPTION_NETCOM_LIST = 408;
inline constexpr int IDS_CAPTION_USER_TYPE = 409;
inline constexpr int IDS_CAPTION_USER_TELECOM = 410;
inline constexpr int IDS_CAPTION_USER_NETCOM = 411;
inline constexpr int IDS_CAPTION_USER_OTHER1 = 412;
inline constexpr int IDS_CAPTION_USER_OTHER2 = 413;
inline constexpr int IDS_CAPTION_WEBSITE = 414;
inline constexpr int IDS_CAPTION_DOWNLOAD = 415;
// Run's caption while idle and while measuring; the single-host test's button, which shows
// IDS_STOP while it tests, and its result line.
inline constexpr int IDS_RUN = 420;
inline constexpr int IDS_STOP = 421;
inline constexpr int IDS_TEST_PING = 422;
inline constexpr int IDS_TEST_TESTING = 423;
inline constexpr int IDS_TEST_DONE = 424;          // replaces IDS_TEST_TESTING when four came back
inline constexpr int IDS_COMBO_SAVE_FAILED = 425;  // %1: the combo list file

// The lists' columns (measure/list_columns.h) and what their cells say.
inline constexpr int IDS_COLUMN_HOST = 430;
inline constexpr int IDS_COLUMN_CURRENT = 431;
inline constexpr int IDS_COLUMN_AVERAGE = 432;
inline constexpr int IDS_COLUMN_LOSS = 433;
inline constexpr int IDS_TIMEOUT = 434;  // the current latency of a lost probe
// The average latency's rating, best first (measure/probe_stats.h, LatencyRating).
inline constexpr int IDS_RATING_EXCELLENT = 440;
inline constexpr int IDS_RATING_VERY_GOOD = 441;
inline constexpr int IDS_RATING_GOOD = 442;
inline constexpr int IDS_RATING_FAIR = 443;
inline constexpr int IDS_RATING_MARGINAL = 444;
inline constexpr int IDS_RATING_POOR = 445;
inline constexpr int IDS_RATING_AWFUL = 446;

// What a router's ICMP error says (measure/icmp_error_text.h), and who said it.
inline constexpr int IDS_ROUTER_REPORT = 450;  // %1 the router, %2 what it said
inline constexpr int IDS_ICMP_NET_UNREACHABLE = 451;
inline constexpr int IDS_ICMP_HOST_UNREACHABLE = 452;
inline constexpr int IDS_ICMP_PROTOCOL_UNREACHABLE = 453;
inline constexpr int IDS_ICMP_PORT_UNREACHABLE = 454;
inline constexpr int IDS_ICMP_FRAGMENTATION_NEEDED = 455;
inline constexpr int IDS_ICMP_SOURCE_ROUTE_FAILED = 456;
inline constexpr int IDS_ICMP_NET_UNKNOWN = 457;
inline constexpr int IDS_ICMP_HOST_UNKNOWN = 458;
inline constexpr int IDS_ICMP_NET_PROHIBITED = 459;
inline constexpr int IDS_ICMP_HOST_PROHIBITED = 460;
inline constexpr int IDS_ICMP_NET_TOS_UNREACHABLE = 461;
inline constexpr int IDS_ICMP_HOST_TOS_UNREACHABLE = 462;
inline constexpr int IDS_ICMP_COMMUNICATION_PROHIBITED = 463;
inline constexpr int IDS_ICMP_UNREACHABLE = 464;
inline constexpr int IDS_ICMP_TTL_EXPIRED = 465;
inline constexpr int IDS_ICMP_REASSEMBLY_TIMEOUT = 466;
inline constexpr int IDS_ICMP_TIME_EXCEEDED = 467;
inline constexpr int IDS_ICMP_PARAMETER_PROBLEM = 468;
inline constexpr int IDS_ICMP_OTHER = 469;  // %1 type, %2 code

// Why the echo helper could not be started (%1 its path, %2 the system's or the helper's
// words), and what to do about it (%1 the helper's path, %2 where an installed helper belongs).
inline constexpr int IDS_ECHO_CAUSE_SYSTEM = 500;
inline constexpr int IDS_ECHO_CAUSE_NOT_FOUND = 501;
inline constexpr int IDS_ECHO_CAUSE_CANNOT_RUN = 502;
inline constexpr int IDS_ECHO_CAUSE_SILENT = 503;
inline constexpr int IDS_ECHO_CAUSE_GARBLED = 504;
inline constexpr int IDS_ECHO_CAUSE_OTHER_VERSION = 505;
inline constexpr int IDS_ECHO_CAUSE_PERMISSION = 506;
inline constexpr int IDS_ECHO_CAUSE_UNSUPPORTED = 507;
inline constexpr int IDS_ECHO_CAUSE_ERROR = 508;
inline constexpr int IDS_ECHO_CAUSE_KEEPS_ENDING = 509;
inline constexpr int IDS_ECHO_REMEDY_SYSTEM = 510;
inline constexpr int IDS_ECHO_REMEDY_NOT_FOUND = 511;
inline constexpr int IDS_ECHO_REMEDY_CANNOT_RUN = 512;
inline constexpr int IDS_ECHO_REMEDY_OTHER_VERSION = 513;
inline constexpr int IDS_ECHO_REMEDY_UNSUPPORTED = 514;
inline constexpr int IDS_ECHO_REMEDY_PERMISSION = 515;  // each command on a line of its own
