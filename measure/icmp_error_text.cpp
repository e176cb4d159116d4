#include "icmp_error_text.h"

#include "number_text.h"

namespace {

constexpr int kAnyCode = -1;

struct IcmpErrorEntry {
    uint8_t type;
    int code;  // kAnyCode: every code not listed before it
    const char* text;
};

// ICMP errors that the echo service reports about a probe (destination unreachable, time
// exceeded, parameter problem), the common codes first.
constexpr IcmpErrorEntry kIcmpErrors[] = {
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

}  // namespace

std::string IcmpErrorWords(uint8_t type, uint8_t code) {
    for (const auto& e : kIcmpErrors) {
        if (e.type == type && (e.code == kAnyCode || e.code == code)) return e.text;
    }
    return "ICMP 差错（类型 " + IntegerText(type) + "，代码 " + IntegerText(code) + "）";
}
