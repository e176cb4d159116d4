#pragma once
#include <span>

// The main window as data: every control with its number, name, kind, text, place in dialog
// units and style flags, in template order (which is also the tab and z order).

enum class ControlKind {
    ListView,  // report-style list with column headers
    ComboBox,  // drop-down with an edit field
    PushButton,
    Edit,
    Static,  // left-aligned text
    GroupBox,
    AutoRadio,  // radio button that checks itself when clicked
};

enum ControlFlag : unsigned {
    kHidden = 1u << 0,
    kDefault = 1u << 1,  // the default push button: Enter issues its command
    kTabStop = 1u << 2,
    kGroup = 1u << 3,  // begins a group (arrow-key navigation, radio exclusivity)
    kDisabled = 1u << 4,
};

struct DluRect {
    int x, y, width, height;
};

struct ControlTemplate {
    int id;
    const char* name;  // IDC_ name, used as the widget's objectName
    ControlKind kind;
    int text;  // string number of its caption (texts/string_ids.h); 0 for none
    DluRect rect;
    unsigned flags;
};

struct DialogTemplate {
    int id;
    int caption;  // string numbers of the title and the font face
    int fontFace;
    int fontPointSize;
    int width, height;  // client area, dialog units
    std::span<const ControlTemplate> controls;
};

const DialogTemplate& SpeedTestDialogTemplate();

// Index, in template order, of the control that begins the group of controls[index]: the
// nearest one at or before it flagged kGroup, or the first control.
size_t GroupStart(std::span<const ControlTemplate> controls, size_t index);
// One past the last control of the group that begins at `start`.
size_t GroupEnd(std::span<const ControlTemplate> controls, size_t start);
// Text (UTF-8) of the visible static text nearest above `control` that overlaps it
// horizontally (the caption of a list), or "" when there is none.
const char* CaptionAbove(std::span<const ControlTemplate> controls, const ControlTemplate& control);
