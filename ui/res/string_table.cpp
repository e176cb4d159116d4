#include "res/string_table.h"

#include <iterator>

#include "measure/measurement_control.h"
#include "measure/number_text.h"
#include "res/resource.h"

namespace {

struct StringResource {
    int id;
    const char* text;  // UTF-8
};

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
    {IDS_HISTORY_FIGURES, "最低：%1\n平均：%2\n最高：%3\n丢包：%4/%5 次"},
    {IDS_HISTORY_EMPTY, "暂无结果"},
    {IDS_HISTORY_STOPPED, "已停止"},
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
};

constexpr int kAnyCode = -1;

struct IcmpErrorWords {
    uint8_t type;
    int code;  // kAnyCode: every code not listed before it
    const char* text;
};

// ICMP errors that the echo service reports about a probe (destination unreachable, time
// exceeded, parameter problem), the common codes first.
constexpr IcmpErrorWords kIcmpErrors[] = {
    {3, 0, "目标网络不可达"},
    {3, 1, "目标主机不可达"},
    {3, 2, "目标协议不可达"},
    {3, 3, "目标端口不可达"},
    {3, 4, "需要分片但设置了禁止分片"},
    {3, 5, "源路由失败"},
    {3, 6, "目标网络未知"},
    {3, 7, "目标主机未知"},
    {3, 9, "目标网络被管理禁止"},
    {3, 10, "目标主机被管理禁止"},
    {3, 11, "对此服务类型目标网络不可达"},
    {3, 12, "对此服务类型目标主机不可达"},
    {3, 13, "通信被管理禁止"},
    {3, kAnyCode, "目标不可达"},
    {11, 0, "传输中生存时间耗尽"},
    {11, 1, "分片重组超时"},
    {11, kAnyCode, "时间超出"},
    {12, kAnyCode, "参数问题"},
};

constexpr char kOtherIcmpError[] = "ICMP 差错（类型 %1，代码 %2）";
constexpr char kRouterReport[] = "%1 报告：%2";

// Why the helper could not be started (%1 its path, %2 the system's or the helper's words),
// and what to do about it (%1 the helper's path, %2 where an installed helper belongs).
struct StartFailureWords {
    platform::EchoStartFailure failure;
    const char* cause;
    const char* remedy;
};

// Each command on a line of its own, indented, so that it never wraps into the sentence and
// can be selected and copied whole.
constexpr char kPermissionRemedy[] =
    "请以 root 身份运行下面两条命令之一，然后重新启动本程序。\n"
    "赋予回显助手发送 ICMP 回显请求的权限：\n"
    "    setcap cap_net_raw+p %1\n"
    "或者允许用户使用 ICMP 数据报套接字（重新启动系统后失效）：\n"
    "    sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"\n"
    "要让它长期有效，请把下面一行写入 /etc/sysctl.d/ 中的一个文件"
    "（例如 /etc/sysctl.d/60-ping-group.conf）：\n"
    "    net.ipv4.ping_group_range = 0 2147483647";

constexpr StartFailureWords kStartFailures[] = {
    {platform::EchoStartFailure::kSystem, "无法为回显助手创建套接字对：%2。",
     "请关闭一些程序后重新启动本程序。"},
    {platform::EchoStartFailure::kNotFound, "找不到回显助手程序（查找过：%1）。",
     "请完整安装本程序：回显助手应位于 %2。"},
    {platform::EchoStartFailure::kCannotRun, "无法启动回显助手 %1：%2。",
     "请重新安装本程序：回显助手应位于 %1。"},
    {platform::EchoStartFailure::kSilent, "回显助手 %1 没有报告就绪。", kPermissionRemedy},
    {platform::EchoStartFailure::kGarbled, "回显助手 %1 的回答无法识别：%2。", kPermissionRemedy},
    {platform::EchoStartFailure::kOtherVersion, "回显助手 %1 使用另一版本的协议（版本 %2）。",
     "请从同一个软件包安装本程序及其回显助手：回显助手应位于 %1。"},
    {platform::EchoStartFailure::kPermission, "回显助手 %1 无权打开 ICMP 套接字。",
     kPermissionRemedy},
    {platform::EchoStartFailure::kUnsupported, "本系统不提供 ICMP 套接字：%2。",
     "请在内核支持 IPv4 网络的系统上运行本程序；在容器中运行时，请为容器启用网络。"},
    {platform::EchoStartFailure::kError, "回显助手 %1 无法工作：%2。", kPermissionRemedy},
};

QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

// `format` with %1 and %2 replaced in one pass, so a value that holds "%2" stays as it is.
QString Fill(const char* format, const QString& first, const QString& second) {
    const QString text = QString::fromUtf8(format);
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 1 < text.size() &&
            (text[i + 1] == QLatin1Char('1') || text[i + 1] == QLatin1Char('2'))) {
            out += text[i + 1] == QLatin1Char('1') ? first : second;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

QString LoadResourceString(int id) {
    for (const auto& s : kStrings) {
        if (s.id == id) return QString::fromUtf8(s.text);
    }
    return {};
}

QString IcmpErrorText(uint8_t type, uint8_t code) {
    for (const auto& e : kIcmpErrors) {
        if (e.type == type && (e.code == kAnyCode || e.code == code)) {
            return QString::fromUtf8(e.text);
        }
    }
    return Fill(kOtherIcmpError, U(IntegerText(type)), U(IntegerText(code)));
}

QString RouterReportText(const RouterReport& report) {
    if (!report) return {};
    return Fill(kRouterReport, U(DottedAddress(report.node)),
                IcmpErrorText(report.type, report.code));
}

QString EchoServiceFailureText(const platform::EchoServiceStatus& status) {
    QString text = LoadResourceString(IDP_SOCKETS_INIT_FAILED);
    for (const auto& words : kStartFailures) {
        if (words.failure != status.failure) continue;
        text += QLatin1Char('\n') + Fill(words.cause, U(status.path), U(status.detail)) +
                QLatin1Char('\n') + Fill(words.remedy, U(status.path), U(status.installPath));
        break;
    }
    return text;
}
