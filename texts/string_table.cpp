/*
 * Holds the program's and the report's user-facing strings as one compile-time table of numbered
 * UTF-8 texts, with two functions over it. StringText maps a number to its text through a hash
 * index built on the first call. FillText substitutes up to three arguments into the %1, %2 and %3
 * placeholders of such a text. Numbers come from the IDS_ constants and from report::Text, which R
 * converts, so both sets share one table, and a static_assert stops the build if any number
 * appears twice.
 */
#include "texts/string_table.h"

#include <cstddef>
#include <iterator>
#include <unordered_map>

#include "texts/report_string_ids.h"

namespace {

// One table entry: the number a caller asks for and the text returned for it.
struct StringResource {
    int id;
    // Points at a string literal, which lives as long as the program, so the pointers StringText
    // hands out stay valid.
    const char* text;  // UTF-8
};

using report::Text;
// report::Text is a scoped enum with no implicit conversion to int. R yields its value, which the
// enum makes equal to the string number, so report entries sit in the same table as the IDS_ ones.
constexpr int R(Text id) { return static_cast<int>(id); }

// Entries may appear in any order, because lookups go through the index and never by position.
// Texts that take arguments mark them %1 to %3 for FillText; the order of the placeholders inside
// a text may differ from the argument order.
constexpr StringResource kStrings[] = {
    {IDP_SOCKETS_INIT_FAILED, "Windows 通信端口初始化失败。"},
    {IDS_COPY_SELECTED, "复制选中行"},
    {IDS_COPY_LIST, "复制本列表全部行"},
    {IDS_COPY_ALL_LISTS, "复制全部三个列表"},
    {IDS_SAVE_CSV, "将三个列表保存为 CSV 文件…"},
    {IDS_SAVE_CSV_TITLE, "保存为 CSV 文件"},
    {IDS_CSV_FILTER, "CSV 文件 (*.csv)"},
    {IDS_CSV_FILE_NAME, "测速结果-%1.csv"},
    {IDS_CSV_LIST_HEADER, "列表"},
    {IDS_SAVE_FAILED, "无法保存文件“%1”：%2\n文件没有写入，原有的同名文件保持不变。"},
    {IDS_SAVE_CANNOT_CREATE, "不能在该文件夹中创建文件（文件夹不存在或没有写入权限）。"},
    {IDS_SAVE_CANNOT_WRITE, "写入时出错（磁盘可能已满）。"},
    {IDS_SAVE_CANNOT_REPLACE, "不能替换原有的同名文件。"},
    {IDS_HOST_DETAILS,
     "发送：%1 次\n应答：%2 次\n丢包：%3 次\n最低延时：%4\n最高延时：%5\n平均延时：%6\n"
     "最后 TTL：%7\n最长连续应答：%8 次"},
    {IDS_NONE, "无"},
    {IDS_MS, "%1ms"},
    {IDS_HISTORY_TITLE, "%1 - 延时历史"},
    {IDS_HISTORY_EMPTY, "暂无结果"},
    {IDS_HISTORY_STOPPED, "已停止"},
    {IDS_MAKE_REPORT, "生成诊断报告…"},
    {IDS_REPORT_TITLE, "保存诊断报告"},
    {IDS_REPORT_FILTER, "HTML 文件 (*.html)"},
    {IDS_REPORT_FILE_NAME, "诊断报告-%1.html"},
    {IDS_ALERT_APP_NAME, "Vorelin 测速辅助工具"},
    {IDS_ALERT_BAD_TITLE, "节点线路变差"},
    {IDS_ALERT_RECOVERED_TITLE, "节点线路恢复正常"},
    {IDS_ALERT_BAD_LOSS, "%1：%2 起丢包率 %3"},
    {IDS_ALERT_BAD_LATENCY, "%1：%2 起平均延时 %3（%4）"},
    {IDS_ALERT_BAD_BOTH, "%1：%2 起丢包率 %3，平均延时 %4（%5）"},
    {IDS_ALERT_RECOVERED, "%1：%2 起恢复正常，丢包率 %3，平均延时 %4"},
    {IDS_PAUSE_ALERTS, "暂停提醒"},
    {IDS_RESUME_ALERTS, "恢复提醒"},
    {IDS_TRAY_IDLE, "Vorelin 测速辅助工具：未在测速"},
    {IDS_TRAY_GOOD, "Vorelin 测速辅助工具：正在测速，服务器节点线路正常"},
    {IDS_TRAY_BAD, "Vorelin 测速辅助工具：以下节点线路变差\n%1"},
    {IDS_TRAY_MORE, "等 %1 个节点"},
    {IDS_TRAY_PAUSED, "（提醒已暂停）"},
    {IDS_SAVE_THROUGH_LINK,
     "该位置是一个符号链接，为防止文件被写到别处，不会通过链接写入。请另选一个文件名。"},
    {IDS_HISTORY_RANGE_10M, "10 分钟"},
    {IDS_HISTORY_RANGE_1H, "1 小时"},
    {IDS_HISTORY_RANGE_24H, "24 小时"},
    {IDS_HISTORY_RANGE_7D, "7 天"},
    {IDS_HISTORY_RANGE_ALL, "全部"},
    {IDS_HISTORY_RANGE_FIGURES,
     "范围：%1\n%2\n最低延时：%3\n平均延时：%4\n最高延时：%5\n"
     "丢包率：%6\n（丢包 %7 次，共 %8 次）"},
    {IDS_HISTORY_LEGEND_RTT, "延时"},
    {IDS_HISTORY_LEGEND_LOSS, "丢包"},
    {IDS_HISTORY_LEGEND_ALERT, "告警"},
    {IDS_CLEAR_RECORD, "清除测量记录…"},
    {IDS_CLEAR_RECORD_CONFIRM,
     "要清除全部测量记录吗？\n记录文件：%1\n清除后，所有主机的延时历史都将删除，且无法恢复。"},
    {IDS_RECORD_CANNOT_OPEN, "无法打开测量记录 %1（%2），测量照常进行，结果不记录。"},
    {IDS_RECORD_READ_ONLY, "测量记录 %1 所在位置只读，测量照常进行，结果不记录。"},
    {IDS_RECORD_DISK_FULL, "磁盘已满，测量记录 %1 暂停写入，测量照常进行。"},
    {IDS_RECORD_LOCKED, "测量记录 %1 被其他程序锁定，暂停写入，测量照常进行。"},
    {IDS_RECORD_CORRUPT, "测量记录 %1 已损坏，已改名为 %2，并新建了记录。"},
    {IDS_RECORD_NEWER, "测量记录 %1 由更新版本的程序写入，本程序不改动也不写入该文件。"},
    {IDS_RECORD_IO, "写入测量记录 %1 出错（%2），测量照常进行。"},
    {IDS_ROUTE_TRACE, "路由跟踪"},
    {IDS_ROUTE_TITLE, "%1 - 路由跟踪"},
    {IDS_ROUTE_COLUMNS, "跳\t地址\t已发送\t丢包率\t最近延时\t平均延时\t最好延时\t最差延时\t抖动"},
    {IDS_ROUTE_LOSS_BEGINS, "从第 %1 跳起丢包，持续到目标"},
    {IDS_ROUTE_NO_LOSS, "到目标没有持续的丢包"},
    {IDS_ROUTE_NOT_REACHED, "目标尚未应答"},
    {IDS_ROUTE_STARTING, "正在探测各跳……"},
    {IDS_ROUTE_HOP_NOT_BLAMED,
     "此跳的丢包没有延续到后面的各跳：\n多为路由器限制了自身应答的速率，经过它的数据包并未丢失。"},
    {IDS_ROUTE_HOP_SILENT, "此跳从不应答：该路由器不回复超时消息，这不表示丢包。"},
    {IDS_ROUTE_HOP_LOSS_BEGINS, "丢包从此跳开始，并持续到目标。"},
    {IDS_ROUTE_TABLE_NAME, "各跳的统计"},
    {IDS_ROUTE_SUMMARY_NAME, "丢包从何处开始"},
    {IDS_RECOMMEND_IDLE, "推荐节点：按“运行”开始测量，约 30 秒后给出推荐。"},
    {IDS_RECOMMEND_MEASURING, "推荐节点：正在测量，约 %1 秒后给出推荐。"},
    {IDS_RECOMMEND_NONE, "推荐节点：暂无，最近 5 分钟内没有服务器节点应答。"},
    {IDS_RECOMMEND, "推荐节点：%1（平均 %2ms，丢包率 %3%，抖动 %4ms，最近 %5）"},
    {IDS_SPAN_MINUTES, "%1 分钟"},
    {IDS_SPAN_SECONDS, "%1 秒"},
    {IDS_EMPTY_MISSING, "找不到主机列表文件 %1（在文件夹 %2 中）。"},
    {IDS_EMPTY_UNREADABLE, "无法读取主机列表文件 %1（在文件夹 %2 中）：没有读取权限。"},
    {IDS_EMPTY_NO_HOSTS,
     "主机列表文件 %1（在文件夹 %2 中）没有主机：每行写一个地址，"
     "例如“198.18.1.10-上海电信一号”。"},
    {IDS_EMPTY_OTHER_CASE, "\n该文件夹中有 %1，与 %2 只差大小写：请把它改名为 %2。"},
    {IDS_HOST_JITTER, "抖动：%1"},
    {IDS_JITTER_HEADER, "抖动"},
    {IDS_OPEN_HISTORY, "查看延时历史…"},
    {IDS_RECOMMEND_SHORT, "推荐节点：%1（平均 %2ms，丢包率 %3%，抖动 %4ms）"},
    // The window template's title, font and captions.
    {IDS_DIALOG_CAPTION, "Vorelin 测速辅助工具 0.8版"},
    {IDS_DIALOG_FONT, "宋体"},
    {IDS_CAPTION_ADD, "添加"},
    {IDS_CAPTION_DELETE, "删除"},
    {IDS_CAPTION_RESULT, "结果"},
    {IDS_CAPTION_BUTTON1, "Button1"},
    {IDS_CAPTION_SERVER_LIST, "Vorelin服务器节点测速"},
    {IDS_CAPTION_TELECOM_LIST, "各地电信线路测速"},
    {IDS_CAPTION_NETCOM_LIST, "各地网通线路测速"},
    {IDS_CAPTION_USER_TYPE, "用户类型"},
    {IDS_CAPTION_USER_TELECOM, "电信用户"},
    {IDS_CAPTION_USER_NETCOM, "网通用户"},
    {IDS_CAPTION_USER_OTHER1, "其他一"},
    {IDS_CAPTION_USER_OTHER2, "其他二"},
    {IDS_CAPTION_WEBSITE, "Vorelin官网"},
    {IDS_CAPTION_DOWNLOAD, "Vorelin最新版本下载"},
    {IDS_RUN, "运行"},
    {IDS_STOP, "停止"},
    {IDS_TEST_PING, "测试ping"},
    {IDS_TEST_TESTING, "测试中..."},
    {IDS_TEST_DONE, "完成: "},
    {IDS_COMBO_SAVE_FAILED, "打开文件%1失败!"},
    // The lists' columns.
    {IDS_COLUMN_HOST, "服务器IP信息"},
    {IDS_COLUMN_CURRENT, "当前延时"},
    {IDS_COLUMN_AVERAGE, "平均延时"},
    {IDS_COLUMN_LOSS, "丢包率"},
    {IDS_TIMEOUT, "超时"},
    {IDS_RATING_EXCELLENT, "非常好"},
    {IDS_RATING_VERY_GOOD, "很好"},
    {IDS_RATING_GOOD, "良好"},
    {IDS_RATING_FAIR, "一般"},
    {IDS_RATING_MARGINAL, "勉强"},
    {IDS_RATING_POOR, "差"},
    {IDS_RATING_AWFUL, "糟糕"},
    // Routers' ICMP errors.
    {IDS_ROUTER_REPORT, "%1 报告：%2"},
    {IDS_ICMP_NET_UNREACHABLE, "目标网络不可达"},
    {IDS_ICMP_HOST_UNREACHABLE, "目标主机不可达"},
    {IDS_ICMP_PROTOCOL_UNREACHABLE, "目标协议不可达"},
    {IDS_ICMP_PORT_UNREACHABLE, "目标端口不可达"},
    {IDS_ICMP_FRAGMENTATION_NEEDED, "需要分片但设置了禁止分片"},
    {IDS_ICMP_SOURCE_ROUTE_FAILED, "源路由失败"},
    {IDS_ICMP_NET_UNKNOWN, "目标网络未知"},
    {IDS_ICMP_HOST_UNKNOWN, "目标主机未知"},
    {IDS_ICMP_NET_PROHIBITED, "目标网络被管理禁止"},
    {IDS_ICMP_HOST_PROHIBITED, "目标主机被管理禁止"},
    {IDS_ICMP_NET_TOS_UNREACHABLE, "对此服务类型目标网络不可达"},
    {IDS_ICMP_HOST_TOS_UNREACHABLE, "对此服务类型目标主机不可达"},
    {IDS_ICMP_COMMUNICATION_PROHIBITED, "通信被管理禁止"},
    {IDS_ICMP_UNREACHABLE, "目标不可达"},
    {IDS_ICMP_TTL_EXPIRED, "传输中生存时间耗尽"},
    {IDS_ICMP_REASSEMBLY_TIMEOUT, "分片重组超时"},
    {IDS_ICMP_TIME_EXCEEDED, "时间超出"},
    {IDS_ICMP_PARAMETER_PROBLEM, "参数问题"},
    {IDS_ICMP_OTHER, "ICMP 差错（类型 %1，代码 %2）"},
    // Why the echo helper could not be started, and what to do about it.
    {IDS_ECHO_CAUSE_SYSTEM, "无法为回显助手创建套接字对：%2。"},
    {IDS_ECHO_CAUSE_NOT_FOUND, "找不到回显助手程序（查找过：%1）。"},
    {IDS_ECHO_CAUSE_CANNOT_RUN, "无法启动回显助手 %1：%2。"},
    {IDS_ECHO_CAUSE_SILENT, "回显助手 %1 没有报告就绪。"},
    {IDS_ECHO_CAUSE_GARBLED, "回显助手 %1 的回答无法识别：%2。"},
    {IDS_ECHO_CAUSE_OTHER_VERSION, "回显助手 %1 使用另一版本的协议（版本 %2）。"},
    {IDS_ECHO_CAUSE_PERMISSION, "回显助手 %1 无权打开 ICMP 套接字。"},
    {IDS_ECHO_CAUSE_UNSUPPORTED, "本系统不提供 ICMP 套接字：%2。"},
    {IDS_ECHO_CAUSE_ERROR, "回显助手 %1 无法工作：%2。"},
    {IDS_ECHO_CAUSE_KEEPS_ENDING, "回显助手 %1 每次报告就绪后随即退出（已连续 %2 次）。"},
    {IDS_ECHO_REMEDY_SYSTEM, "请关闭一些程序后重新启动本程序。"},
    {IDS_ECHO_REMEDY_NOT_FOUND, "请完整安装本程序：回显助手应位于 %2。"},
    {IDS_ECHO_REMEDY_CANNOT_RUN, "请重新安装本程序：回显助手应位于 %1。"},
    {IDS_ECHO_REMEDY_OTHER_VERSION, "请从同一个软件包安装本程序及其回显助手：回显助手应位于 %1。"},
    {IDS_ECHO_REMEDY_UNSUPPORTED,
     "请在内核支持 IPv4 网络的系统上运行本程序；在容器中运行时，请为容器启用网络。"},
    // Each command on a line of its own, indented, so that it never wraps into the sentence and
    // can be selected and copied whole.
    {IDS_ECHO_REMEDY_PERMISSION,
     "请以 root 身份运行下面两条命令之一，然后重新启动本程序。\n"
     "赋予回显助手发送 ICMP 回显请求的权限：\n"
     "    setcap cap_net_raw+p %1\n"
     "或者允许用户使用 ICMP 数据报套接字（重新启动系统后失效）：\n"
     "    sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"\n"
     "要让它长期有效，请把下面一行写入 /etc/sysctl.d/ 中的一个文件"
     "（例如 /etc/sysctl.d/60-ping-group.conf）：\n"
     "    net.ipv4.ping_group_range = 0 2147483647"},
    // The report for support (report/), by report::Text.
    {R(Text::kTitle), "Vorelin 测速诊断报告"},
    {R(Text::kVersion), "程序版本"},
    {R(Text::kSpan), "时间范围"},
    {R(Text::kSpanValue), "%1 至 %2（%3）"},
    {R(Text::kUserType), "用户类型"},
    {R(Text::kUserTypeUnknown), "未知（该时间范围内没有开始测量）"},
    {R(Text::kGenerated), "生成时间"},
    {R(Text::kSource), "数据来源"},
    {R(Text::kSourceSamples), "逐次测量结果"},
    {R(Text::kSourceMinutes),
     "%1 以前的部分来自每分钟汇总（逐次结果只保留 7 天），抖动与最长连续超时按分钟估算"},
    {R(Text::kColumnHost), "主机"},
    {R(Text::kColumnDescription), "描述"},
    {R(Text::kColumnAddress), "地址"},
    {R(Text::kColumnProbes), "发送（次）"},
    {R(Text::kColumnAnswers), "应答（次）"},
    {R(Text::kColumnLoss), "丢包率"},
    {R(Text::kColumnRttMin), "最低延时（ms）"},
    {R(Text::kColumnRttAvg), "平均延时（ms）"},
    {R(Text::kColumnRttMax), "最高延时（ms）"},
    {R(Text::kColumnJitter), "抖动（ms）"},
    {R(Text::kColumnOutage), "最长连续超时"},
    {R(Text::kOutageValue), "%1 次，%2 至 %3"},
    {R(Text::kOutageNone), "无超时"},
    {R(Text::kNone), "无"},
    {R(Text::kPlotsHeading), "服务器节点延时图"},
    {R(Text::kPlotLegendRtt), "延时（每列最低至最高）"},
    {R(Text::kPlotLegendLoss), "丢包（超时）"},
    {R(Text::kPlotCaption), "%1 %2"},
    {R(Text::kRoutersHeading), "路由器报告"},
    {R(Text::kRoutersNone), "该时间范围内没有路由器报告。"},
    {R(Text::kColumnList), "列表"},
    {R(Text::kColumnRouter), "路由器"},
    {R(Text::kColumnReport), "报告内容"},
    {R(Text::kColumnCount), "次数"},
    {R(Text::kColumnFirst), "首次"},
    {R(Text::kColumnLast), "最后一次"},
    {R(Text::kAlertsHeading), "提醒"},
    {R(Text::kAlertsNone), "该时间范围内没有提醒。"},
    {R(Text::kColumnTime), "时间"},
    {R(Text::kColumnKind), "类型"},
    {R(Text::kColumnDetail), "内容"},
    {R(Text::kAlertBad), "线路变差"},
    {R(Text::kAlertRecovered), "已恢复"},
    {R(Text::kFootnote),
     "丢包率 = 超时次数 ÷ 发送次数 × 100%；抖动为相邻两次应答延时之差的绝对值的平均值"
     "（中间的超时跳过，不按 0 计）；最长连续超时为连续超时次数最多的一段，时间为其第一次与"
     "最后一次超时的本地时间。逐次结果见同名 CSV 文件。"},
    {R(Text::kCsvHeader),
     "时间戳（UTC 毫秒）,本地时间,列表,主机,描述,地址,延时（ms）,TTL,路由器报告"},
    {R(Text::kNoResults), "%1 至 %2 之间没有测量结果。请先运行测量，或选择其他时间范围。"},
    {R(Text::kNoRecord), "测量记录文件“%1”不存在，还没有任何测量结果。"},
    {R(Text::kRecordUnreadable), "无法读取测量记录文件“%1”：%2。"},
    {R(Text::kWriteSymlink),
     "“%1”是一个符号链接。为安全起见，不通过符号链接写入，请选择其他文件名。"},
    {R(Text::kWriteNotRegular), "“%1”不是普通文件，不能覆盖，请选择其他文件名。"},
    {R(Text::kWriteCannotCreate), "不能在该文件夹中创建文件（文件夹不存在或没有写入权限）。"},
    {R(Text::kWriteCannotWrite), "写入时出错（磁盘可能已满）。"},
    {R(Text::kWriteCannotReplace), "不能替换原有的同名文件。"},
    {R(Text::kWriteFailed), "无法保存文件“%1”：%2\n文件没有写入，原有的同名文件保持不变。"},
    {R(Text::kWritten), "诊断报告已保存：%1\n逐次测量结果：%2"},
    {R(Text::kUsage),
     "用法：vorelin-speedtest-report [选项]\n"
     "把测量记录中一段时间的结果写成一个 HTML 诊断报告，并在旁边写一个同名的 CSV 文件。\n"
     "\n"
     "  --last 时长          最近一段时间，例如 30m、6h、7d（分钟、小时、天）；默认 24h\n"
     "  --from \"YYYY-MM-DD HH:MM\"  开始时间（本地时间）\n"
     "  --to \"YYYY-MM-DD HH:MM\"    结束时间（本地时间），默认现在\n"
     "  --record 文件        测量记录文件，默认 $XDG_DATA_HOME/vorelin-speedtest/record.sqlite3\n"
     "  -o 文件              报告文件，默认当前文件夹中的 vorelin-speedtest-report-时间.html\n"
     "  --no-trace           不在生成报告时跟踪路由，只用记录中的路由\n"
     "  --help               显示本说明\n"
     "\n"
     "退出状态：0 成功；1 该时间范围内没有测量结果；2 用法错误；3 无法读取记录或写入报告。\n"},
    {R(Text::kBadOption), "无法识别的选项“%1”。"},
    {R(Text::kBadValue), "选项 %1 的值“%2”无效。"},
    {R(Text::kBadSpan),
     "时间范围无效：开始时间必须早于结束时间，且 --last 不能与 --from 同时使用。"},
    {R(Text::kRoutesHeading), "到服务器节点的路由"},
    {R(Text::kRouteCaption), "%1 %2"},
    {R(Text::kRouteRecorded), "路由跟踪窗口记录于 %1。"},
    {R(Text::kRouteTraced), "生成报告时跟踪（%1），每跳约 10 次探测。"},
    {R(Text::kRouteNone), "该时间范围结束前 10 分钟内没有记录路由，生成报告时也没有跟踪。"},
    {R(Text::kRouteFailed), "无法跟踪路由：%1。"},
    {R(Text::kRouteLossBegins), "从第 %1 跳起丢包，持续到目标"},
    {R(Text::kRouteNoLoss), "到目标没有持续的丢包"},
    {R(Text::kRouteNotReached), "目标没有应答"},
    {R(Text::kColumnHop), "跳"},
    {R(Text::kColumnSent), "已发送（次）"},
    {R(Text::kColumnRttBest), "最好延时（ms）"},
    {R(Text::kColumnRttWorst), "最差延时（ms）"},
    {R(Text::kColumnRemark), "说明"},
    {R(Text::kRouteHopLossBegins), "丢包从此跳开始，并持续到目标。"},
    {R(Text::kRouteHopNotBlamed),
     "此跳的丢包没有延续到后面的各跳：多为路由器限制了自身应答的速率，经过它的数据包并未丢失。"},
    {R(Text::kRouteHopSilent), "此跳从不应答：该路由器不回复超时消息，这不表示丢包。"},
    {R(Text::kRouteNote),
     "每跳以递增的 TTL 发送回显请求，由 TTL 耗尽处的路由器应答。只有从某一跳开始、并一直持续到"
     "目标的丢包才说明线路在该处丢包；“*”表示该跳从不应答。"},
    {R(Text::kRouteHelperMissing), "找不到回显助手程序，请完整安装本程序"},
    {R(Text::kRouteHelperDenied), "回显助手无权打开 ICMP 套接字"},
    {R(Text::kRouteNoIcmp), "本系统不提供 ICMP 套接字"},
    {R(Text::kRouteHelperBroken), "回显助手无法启动或无法工作"},
    {R(Text::kRouteHelperStopped), "回显助手在跟踪途中停止工作"},
    {R(Text::kListHeadingServer), "Vorelin 服务器节点测速"},
    {R(Text::kListHeadingTelecom), "各地电信线路测速"},
    {R(Text::kListHeadingNetcom), "各地网通线路测速"},
    {R(Text::kListNameServer), "服务器节点"},
    {R(Text::kListNameTelecom), "电信线路"},
    {R(Text::kListNameNetcom), "网通线路"},
    {R(Text::kUserTypeTelecom), "电信用户"},
    {R(Text::kUserTypeNetcom), "网通用户"},
    {R(Text::kUserTypeOther), "用户类型 %1"},
};

// Two texts under one number would show one of them in the other's place.
constexpr bool IdsAreUnique() {
    // Compares every pair once, about n²/2 comparisons. That cost is paid by the compiler, not at
    // start-up, since the function only runs inside the static_assert.
    for (size_t i = 0; i < std::size(kStrings); ++i) {
        for (size_t j = i + 1; j < std::size(kStrings); ++j) {
            // A single repeated number makes the whole check false; the check does not report
            // which number repeats.
            if (kStrings[i].id == kStrings[j].id) return false;
        }
    }
    return true;
}
// Evaluated at compile time, so a duplicate number stops the build instead of showing one text in
// another's place at run time. This also catches a report::Text value colliding with an IDS_
// constant.
static_assert(IdsAreUnique(), "two strings share a resource id");

}  // namespace

// Returns the text for id, or an empty string for a number not in the table, so callers always get
// a usable pointer. The static index is built on the first call, and C++ makes that initialisation
// thread-safe; each later lookup is a single hash probe.
const char* StringText(int id) {
    // Looked up for every result (its rating word, the time-out text), so an index built once,
    // not a scan of the whole table; the first entry of a number wins, as before.
    static const std::unordered_map<int, const char*> index = [] {
        std::unordered_map<int, const char*> byId;
        // Reserving the table's size up front means the inserts below never rehash.
        byId.reserve(std::size(kStrings));
        // emplace keeps the existing entry when a key repeats, so the first entry of a number
        // would win; the static_assert above keeps that from arising.
        for (const auto& s : kStrings) byId.emplace(s.id, s.text);
        return byId;
    }();
    const auto found = index.find(id);
    return found == index.end() ? "" : found->second;
}

// Copies format and replaces each %1, %2 and %3 with first, second and third. For example, "%1ms"
// with first "12" yields "12ms". A placeholder may appear several times or not at all, and unused
// arguments are ignored. %4 and higher are copied unchanged.
std::string FillText(std::string_view format, std::string_view first, std::string_view second,
                     std::string_view third) {
    std::string out;
    // This is enough room when each placeholder appears at most once, since every replacement also
    // drops two format bytes; more uses only cost a reallocation.
    out.reserve(format.size() + first.size() + second.size() + third.size());
    for (size_t i = 0; i < format.size(); ++i) {
        // Works byte by byte. In UTF-8 the '%' and digit bytes never occur inside a multi-byte
        // character, so non-ASCII texts cannot produce a false match. A '%' at the very end has no
        // following byte and is copied as is.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] >= '1' &&
            format[i + 1] <= '3') {
            // The pre-increment moves i onto the digit, and the loop's own increment then steps
            // past it, so both bytes are consumed together. With "%%1", the first '%' is copied
            // because the byte after it is not a digit, then "%1" is replaced, giving "%" followed
            // by first.
            const char n = format[++i];
            out += n == '1' ? first : n == '2' ? second : third;
        } else {
            // Everything else, including a '%' followed by 0, 4 or a letter, passes through one
            // byte at a time.
            out += format[i];
        }
    }
    return out;
}
