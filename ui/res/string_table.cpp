#include "res/string_table.h"

#include <iterator>

#include "res/resource.h"

namespace {

struct StringResource {
    int id;
    const char* text;  // UTF-8
};

constexpr StringResource kStrings[] = {
    {IDP_SOCKETS_INIT_FAILED, "Windows 通信端口初始化失败。"},
};

}  // namespace

QString LoadResourceString(int id) {
    for (const auto& s : kStrings) {
        if (s.id == id) return QString::fromUtf8(s.text);
    }
    return {};
}
