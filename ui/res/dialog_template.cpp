#include "res/dialog_template.h"

#include "res/resource.h"

namespace {

using enum ControlKind;

constexpr ControlTemplate kControls[] = {
    {IDC_LIST_SERVERS, "IDC_LIST_SERVERS", ListView, "", {1, 16, 265, 58}, kTabStop},
    {IDC_HOST_COMBO, "IDC_HOST_COMBO", ComboBox, "", {157, 4, 16, 101}, kHidden | kTabStop},
    {IDC_ADD, "IDC_ADD", PushButton, "添加", {158, 9, 10, 10}, kHidden | kTabStop},
    {IDC_DELETE, "IDC_DELETE", PushButton, "删除", {158, 4, 10, 10}, kHidden | kTabStop},
    {IDC_RUN, "IDC_RUN", PushButton, "运行", {114, 286, 41, 35}, kTabStop},
    {IDC_TARGET_EDIT, "IDC_TARGET_EDIT", Edit, "", {162, 5, 6, 12}, kHidden | kTabStop},
    {IDC_TEST_PING,
     "IDC_TEST_PING",
     PushButton,
     "测试ping",
     {159, 2, 10, 10},
     kHidden | kDefault | kTabStop},
    {IDC_RESULT, "IDC_RESULT", Static, "结果", {163, 4, 8, 8}, kHidden | kGroup},
    {IDC_BUTTON1, "IDC_BUTTON1", PushButton, "Button1", {161, 7, 9, 6}, kHidden | kTabStop},
    {IDC_STATIC, "IDC_STATIC", Static, "Vorelin服务器节点测速", {3, 5, 97, 8}, kGroup},
    {IDC_LIST_TELECOM, "IDC_LIST_TELECOM", ListView, "", {1, 89, 265, 85}, kTabStop},
    {IDC_STATIC, "IDC_STATIC", Static, "各地电信线路测速", {2, 78, 65, 8}, kGroup},
    {IDC_LIST_NETCOM, "IDC_LIST_NETCOM", ListView, "", {1, 191, 265, 85}, kTabStop},
    {IDC_STATIC, "IDC_STATIC", Static, "各地网通线路测速", {2, 178, 65, 8}, kGroup},
    {IDC_STATIC, "IDC_STATIC", GroupBox, "用户类型", {2, 282, 106, 40}, 0},
    {IDC_USER_TELECOM, "IDC_USER_TELECOM", AutoRadio, "电信用户", {5, 292, 48, 10}, 0},
    {IDC_USER_NETCOM, "IDC_USER_NETCOM", AutoRadio, "网通用户", {57, 292, 48, 10}, 0},
    {IDC_USER_OTHER1, "IDC_USER_OTHER1", AutoRadio, "其他一", {5, 306, 40, 10}, 0},
    {IDC_USER_OTHER2, "IDC_USER_OTHER2", AutoRadio, "其他二", {57, 306, 40, 10}, 0},
    {IDC_WEBSITE, "IDC_WEBSITE", PushButton, "Vorelin官网", {161, 286, 99, 14}, kTabStop},
    {IDC_DOWNLOAD, "IDC_DOWNLOAD", PushButton, "Vorelin最新版本下载", {161, 307, 99, 14}, kTabStop},
};

constexpr DialogTemplate kDialog = {
    IDD_SPEEDTEST_DIALOG, "Vorelin 测速辅助工具 0.8版", "宋体", 9, 267, 333, kControls,
};

}  // namespace

const DialogTemplate& SpeedTestDialogTemplate() { return kDialog; }

size_t GroupStart(std::span<const ControlTemplate> controls, size_t index) {
    for (size_t i = index + 1; i-- > 0;) {
        if (controls[i].flags & kGroup) return i;
    }
    return 0;
}

size_t GroupEnd(std::span<const ControlTemplate> controls, size_t start) {
    for (size_t i = start + 1; i < controls.size(); ++i) {
        if (controls[i].flags & kGroup) return i;
    }
    return controls.size();
}

const char* CaptionAbove(std::span<const ControlTemplate> controls,
                         const ControlTemplate& control) {
    const ControlTemplate* caption = nullptr;
    auto bottom = [](const ControlTemplate& c) { return c.rect.y + c.rect.height; };
    for (const ControlTemplate& c : controls) {
        if (c.kind != ControlKind::Static || (c.flags & kHidden)) continue;
        const bool overlaps = c.rect.x < control.rect.x + control.rect.width &&
                              control.rect.x < c.rect.x + c.rect.width;
        if (!overlaps || bottom(c) > control.rect.y) continue;
        if (!caption || bottom(c) > bottom(*caption)) caption = &c;
    }
    return caption ? caption->text : "";
}
