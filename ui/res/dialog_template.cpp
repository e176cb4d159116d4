/*
 * Holds the speed-test dialog's layout as a constant table of controls plus a dialog header,
 * served by SpeedTestDialogTemplate. Each control entry gives its id, name, kind, caption string
 * id, rectangle and flags. The helpers walk a control span by position: GroupStart and GroupEnd
 * find group bounds from kGroup flags, and CaptionAbove finds the nearest visible static text over
 * a control.
 */
#include "res/dialog_template.h"

#include "res/resource.h"
#include "texts/string_table.h"

namespace {

using enum ControlKind;

// Order matters, because group bounds follow the table's order. Several entries share IDC_STATIC,
// so they cannot be told apart by id, and a caption id of 0 marks a control without text.
constexpr ControlTemplate kControls[] = {
    {IDC_LIST_SERVERS, "IDC_LIST_SERVERS", ListView, 0, {1, 16, 265, 58}, kTabStop},
    {IDC_HOST_COMBO, "IDC_HOST_COMBO", ComboBox, 0, {157, 4, 16, 101}, kHidden | kTabStop},
    {IDC_ADD, "IDC_ADD", PushButton, IDS_CAPTION_ADD, {158, 9, 10, 10}, kHidden | kTabStop},
    {IDC_DELETE,
     "IDC_DELETE",
     PushButton,
     IDS_CAPTION_DELETE,
     {158, 4, 10, 10},
     kHidden | kTabStop},
    {IDC_RUN, "IDC_RUN", PushButton, IDS_RUN, {114, 286, 41, 35}, kTabStop},
    {IDC_TARGET_EDIT, "IDC_TARGET_EDIT", Edit, 0, {162, 5, 6, 12}, kHidden | kTabStop},
    {IDC_TEST_PING,
     "IDC_TEST_PING",
     PushButton,
     IDS_TEST_PING,
     {159, 2, 10, 10},
     kHidden | kDefault | kTabStop},
    {IDC_RESULT, "IDC_RESULT", Static, IDS_CAPTION_RESULT, {163, 4, 8, 8}, kHidden | kGroup},
    {IDC_BUTTON1,
     "IDC_BUTTON1",
     PushButton,
     IDS_CAPTION_BUTTON1,
     {161, 7, 9, 6},
     kHidden | kTabStop},
    {IDC_STATIC, "IDC_STATIC", Static, IDS_CAPTION_SERVER_LIST, {3, 5, 97, 8}, kGroup},
    {IDC_LIST_TELECOM, "IDC_LIST_TELECOM", ListView, 0, {1, 89, 265, 85}, kTabStop},
    {IDC_STATIC, "IDC_STATIC", Static, IDS_CAPTION_TELECOM_LIST, {2, 78, 65, 8}, kGroup},
    {IDC_LIST_NETCOM, "IDC_LIST_NETCOM", ListView, 0, {1, 191, 265, 85}, kTabStop},
    {IDC_STATIC, "IDC_STATIC", Static, IDS_CAPTION_NETCOM_LIST, {2, 178, 65, 8}, kGroup},
    {IDC_STATIC, "IDC_STATIC", GroupBox, IDS_CAPTION_USER_TYPE, {2, 282, 106, 40}, 0},
    {IDC_USER_TELECOM,
     "IDC_USER_TELECOM",
     AutoRadio,
     IDS_CAPTION_USER_TELECOM,
     {5, 292, 48, 10},
     0},
    {IDC_USER_NETCOM, "IDC_USER_NETCOM", AutoRadio, IDS_CAPTION_USER_NETCOM, {57, 292, 48, 10}, 0},
    {IDC_USER_OTHER1, "IDC_USER_OTHER1", AutoRadio, IDS_CAPTION_USER_OTHER1, {5, 306, 40, 10}, 0},
    {IDC_USER_OTHER2, "IDC_USER_OTHER2", AutoRadio, IDS_CAPTION_USER_OTHER2, {57, 306, 40, 10}, 0},
    {IDC_WEBSITE, "IDC_WEBSITE", PushButton, IDS_CAPTION_WEBSITE, {161, 286, 99, 14}, kTabStop},
    {IDC_DOWNLOAD, "IDC_DOWNLOAD", PushButton, IDS_CAPTION_DOWNLOAD, {161, 307, 99, 14}, kTabStop},
};

constexpr DialogTemplate kDialog = {
    IDD_SPEEDTEST_DIALOG, IDS_DIALOG_CAPTION, IDS_DIALOG_FONT, 9, 267, 333, kControls,
};

}  // namespace

// Returns a reference to a namespace-scope constant, valid for the whole run.
const DialogTemplate& SpeedTestDialogTemplate() { return kDialog; }

// Scans backwards from index, index included; `i-- > 0` stops at 0 without wrapping the unsigned
// counter. Example: for IDC_LIST_TELECOM at index 10 it returns 9, the server-list caption.
size_t GroupStart(std::span<const ControlTemplate> controls, size_t index) {
    for (size_t i = index + 1; i-- > 0;) {
        if (controls[i].flags & kGroup) return i;
    }
    return 0;
}

// Searches only after start and returns the size when no later entry has kGroup. Example: start 9
// gives 11.
size_t GroupEnd(std::span<const ControlTemplate> controls, size_t start) {
    for (size_t i = start + 1; i < controls.size(); ++i) {
        if (controls[i].flags & kGroup) return i;
    }
    return controls.size();
}

// Example: for IDC_LIST_TELECOM, both the server caption (bottom 13) and the telecom caption
// (bottom 86) overlap it horizontally and end at or above its top, 89. The telecom caption wins as
// the lower one, and the netcom caption (bottom 186) is skipped.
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
    // Gives an empty text when no visible static sits above the control.
    return caption ? StringText(caption->text) : "";
}
