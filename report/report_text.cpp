#include "report_text.h"

#include <charconv>

#include "icmp_error_text.h"
#include "texts/string_table.h"

namespace report {
namespace {

struct Entry {
    Text id;
    const char* text;
};

constexpr Entry kTexts[] = {
    {Text::kTitle, "Vorelin 测速诊断报告"},
    {Text::kVersion, "程序版本"},
    {Text::kSpan, "时间范围"},
    {Text::kSpanValue, "%1 至 %2（%3）"},
    {Text::kUserType, "用户类型"},
    {Text::kUserTypeUnknown, "未知（该时间范围内没有开始测量）"},
    {Text::kGenerated, "生成时间"},
    {Text::kSource, "数据来源"},
    {Text::kSourceSamples, "逐次测量结果"},
    {Text::kSourceMinutes,
     "%1 以前的部分来自每分钟汇总（逐次结果只保留 7 天），抖动与最长连续超时按分钟估算"},
    {Text::kColumnHost, "主机"},
    {Text::kColumnDescription, "描述"},
    {Text::kColumnAddress, "地址"},
    {Text::kColumnProbes, "发送（次）"},
    {Text::kColumnAnswers, "应答（次）"},
    {Text::kColumnLoss, "丢包率"},
    {Text::kColumnRttMin, "最低延时（ms）"},
    {Text::kColumnRttAvg, "平均延时（ms）"},
    {Text::kColumnRttMax, "最高延时（ms）"},
    {Text::kColumnJitter, "抖动（ms）"},
    {Text::kColumnOutage, "最长连续超时"},
    {Text::kOutageValue, "%1 次，%2 至 %3"},
    {Text::kOutageNone, "无超时"},
    {Text::kNone, "无"},
    {Text::kPlotsHeading, "服务器节点延时图"},
    {Text::kPlotLegendRtt, "延时（每列最低至最高）"},
    {Text::kPlotLegendLoss, "丢包（超时）"},
    {Text::kPlotCaption, "%1 %2"},
    {Text::kRoutersHeading, "路由器报告"},
    {Text::kRoutersNone, "该时间范围内没有路由器报告。"},
    {Text::kColumnList, "列表"},
    {Text::kColumnRouter, "路由器"},
    {Text::kColumnReport, "报告内容"},
    {Text::kColumnCount, "次数"},
    {Text::kColumnFirst, "首次"},
    {Text::kColumnLast, "最后一次"},
    {Text::kAlertsHeading, "提醒"},
    {Text::kAlertsNone, "该时间范围内没有提醒。"},
    {Text::kColumnTime, "时间"},
    {Text::kColumnKind, "类型"},
    {Text::kColumnDetail, "内容"},
    {Text::kAlertBad, "线路变差"},
    {Text::kAlertRecovered, "已恢复"},
    {Text::kFootnote,
     "丢包率 = 超时次数 ÷ 发送次数 × 100%；抖动为相邻两次应答延时之差的绝对值的平均值"
     "（中间的超时跳过，不按 0 计）；最长连续超时为连续超时次数最多的一段，时间为其第一次与"
     "最后一次超时的本地时间。逐次结果见同名 CSV 文件。"},
    {Text::kCsvHeader, "时间戳（UTC 毫秒）,本地时间,列表,主机,描述,地址,延时（ms）,TTL,路由器报告"},
    {Text::kNoResults, "%1 至 %2 之间没有测量结果。请先运行测量，或选择其他时间范围。"},
    {Text::kNoRecord, "测量记录文件“%1”不存在，还没有任何测量结果。"},
    {Text::kRecordUnreadable, "无法读取测量记录文件“%1”：%2。"},
    {Text::kWriteSymlink, "“%1”是一个符号链接。为安全起见，不通过符号链接写入，请选择其他文件名。"},
    {Text::kWriteNotRegular, "“%1”不是普通文件，不能覆盖，请选择其他文件名。"},
    {Text::kWriteCannotCreate, "不能在该文件夹中创建文件（文件夹不存在或没有写入权限）。"},
    {Text::kWriteCannotWrite, "写入时出错（磁盘可能已满）。"},
    {Text::kWriteCannotReplace, "不能替换原有的同名文件。"},
    {Text::kWriteFailed, "无法保存文件“%1”：%2\n文件没有写入，原有的同名文件保持不变。"},
    {Text::kWritten, "诊断报告已保存：%1\n逐次测量结果：%2"},
    {Text::kUsage,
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
    {Text::kBadOption, "无法识别的选项“%1”。"},
    {Text::kBadValue, "选项 %1 的值“%2”无效。"},
    {Text::kBadSpan, "时间范围无效：开始时间必须早于结束时间，且 --last 不能与 --from 同时使用。"},
    {Text::kRoutesHeading, "到服务器节点的路由"},
    {Text::kRouteCaption, "%1 %2"},
    {Text::kRouteRecorded, "路由跟踪窗口记录于 %1。"},
    {Text::kRouteTraced, "生成报告时跟踪（%1），每跳约 10 次探测。"},
    {Text::kRouteNone, "该时间范围结束前 10 分钟内没有记录路由，生成报告时也没有跟踪。"},
    {Text::kRouteFailed, "无法跟踪路由：%1。"},
    {Text::kRouteLossBegins, "从第 %1 跳起丢包，持续到目标"},
    {Text::kRouteNoLoss, "到目标没有持续的丢包"},
    {Text::kRouteNotReached, "目标没有应答"},
    {Text::kColumnHop, "跳"},
    {Text::kColumnSent, "已发送（次）"},
    {Text::kColumnRttBest, "最好延时（ms）"},
    {Text::kColumnRttWorst, "最差延时（ms）"},
    {Text::kColumnRemark, "说明"},
    {Text::kRouteHopLossBegins, "丢包从此跳开始，并持续到目标。"},
    {Text::kRouteHopNotBlamed,
     "此跳的丢包没有延续到后面的各跳：多为路由器限制了自身应答的速率，经过它的数据包并未丢失。"},
    {Text::kRouteHopSilent, "此跳从不应答：该路由器不回复超时消息，这不表示丢包。"},
    {Text::kRouteNote,
     "每跳以递增的 TTL 发送回显请求，由 TTL 耗尽处的路由器应答。只有从某一跳开始、并一直持续到"
     "目标的丢包才说明线路在该处丢包；“*”表示该跳从不应答。"},
    {Text::kRouteHelperMissing, "找不到回显助手程序，请完整安装本程序"},
    {Text::kRouteHelperDenied, "回显助手无权打开 ICMP 套接字"},
    {Text::kRouteNoIcmp, "本系统不提供 ICMP 套接字"},
    {Text::kRouteHelperBroken, "回显助手无法启动或无法工作"},
    {Text::kRouteHelperStopped, "回显助手在跟踪途中停止工作"},
};

}  // namespace

const char* TextOf(Text id) {
    for (const Entry& e : kTexts) {
        if (e.id == id) return e.text;
    }
    return "";
}

std::string Fill(Text id, std::string_view a, std::string_view b, std::string_view c) {
    return FillText(TextOf(id), a, b, c);
}

std::string ListHeading(std::string_view list) {
    if (list == "server") return "Vorelin 服务器节点测速";
    if (list == "telecom") return "各地电信线路测速";
    if (list == "netcom") return "各地网通线路测速";
    return std::string(list);
}

std::string ListName(std::string_view list) {
    if (list == "server") return "服务器节点";
    if (list == "telecom") return "电信线路";
    if (list == "netcom") return "网通线路";
    return std::string(list);
}

std::string UserTypeName(int userType) {
    if (userType == 0) return "电信用户";
    if (userType == 1) return "网通用户";
    return "用户类型 " + std::to_string(userType);
}

std::string RouterReportText(std::string_view router) {
    const size_t first = router.find(' ');
    const size_t second = first == std::string_view::npos ? first : router.find(' ', first + 1);
    if (second == std::string_view::npos) return std::string(router);
    int type = 0, code = 0;
    const std::string_view t = router.substr(first + 1, second - first - 1);
    const std::string_view c = router.substr(second + 1);
    if (std::from_chars(t.data(), t.data() + t.size(), type).ptr != t.data() + t.size() ||
        std::from_chars(c.data(), c.data() + c.size(), code).ptr != c.data() + c.size()) {
        return std::string(router);
    }
    if (type < 0 || type > 255 || code < 0 || code > 255) return std::string(router);
    return std::string(router.substr(0, first)) + " 报告：" +
           IcmpErrorWords(static_cast<uint8_t>(type), static_cast<uint8_t>(code));
}

}  // namespace report
