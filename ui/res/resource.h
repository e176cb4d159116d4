#pragma once

// Numbers of the resources and controls of the main window. The strings' numbers
// (IDP_SOCKETS_INIT_FAILED, IDS_*) belong to the string table, texts/string_ids.h.
#include "texts/string_ids.h"

inline constexpr int IDR_MAINFRAME = 128;         // program icon (32x32 and 16x16)
inline constexpr int IDD_SPEEDTEST_DIALOG = 102;  // main window template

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
