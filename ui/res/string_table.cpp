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
    {IDS_COPY_SELECTED, "复制选中行"},
    {IDS_COPY_LIST, "复制本列表全部行"},
    {IDS_COPY_ALL_LISTS, "复制全部三个列表"},
    {IDS_SAVE_CSV, "将三个列表保存为CSV文件…"},
    {IDS_SAVE_CSV_TITLE, "保存为CSV文件"},
    {IDS_CSV_FILTER, "CSV 文件 (*.csv)"},
    {IDS_CSV_FILE_NAME, "测速结果-%1.csv"},
    {IDS_CSV_LIST_HEADER, "列表"},
    {IDS_SAVE_FAILED, "无法保存文件“%1”：%2\n文件没有写入，原有的同名文件保持不变。"},
    {IDS_SAVE_CANNOT_CREATE, "不能在该文件夹中创建文件（文件夹不存在或没有写入权限）。"},
    {IDS_SAVE_CANNOT_WRITE, "写入时出错（磁盘可能已满）。"},
    {IDS_SAVE_CANNOT_REPLACE, "不能替换原有的同名文件。"},
    {IDS_HOST_DETAILS,
     "发送：%1\n应答：%2\n丢失：%3\n最低往返：%4\n最高往返：%5\n平均往返：%6\n"
     "最后TTL：%7\n最长连续应答：%8"},
    {IDS_NONE, "无"},
    {IDS_MS, "%1ms"},
    {IDS_HISTORY_TITLE, "%1 - 延时历史"},
    {IDS_HISTORY_FIGURES, "最低：%1\n平均：%2\n最高：%3\n丢失：%4/%5"},
    {IDS_HISTORY_EMPTY, "暂无结果"},
    {IDS_HISTORY_STOPPED, "已停止"},
};

}  // namespace

QString LoadResourceString(int id) {
    for (const auto& s : kStrings) {
        if (s.id == id) return QString::fromUtf8(s.text);
    }
    return {};
}
