#pragma once
#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

#include "dialog_units.h"
#include "res/dialog_template.h"
#include "window_layout.h"

class QButtonGroup;

// Caption or text of a control of any kind (a combo box's edit text); empty for lists.
QString ControlText(const QWidget* control);
void SetControlText(QWidget* control, const QString& text);

// A dialog made from a window template (ui/res/dialog_template.h), as a resource script's
// dialog is made: its title, font and size, and every control with its caption (from the
// string table), place in dialog units, tab stop, group, visibility and enabled state, in
// template order. It behaves as a dialog does: a click issues the control's command
// (OnCommand); Enter issues the default button's command unless a push button has the focus,
// Esc closes, the arrow keys move within a group (selecting a radio button they land on).
// Lists grow with the window, and what lies below or right of them moves along (Layout()).
class TemplateDialog : public QDialog {
    Q_OBJECT

public:
    TemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent);
    ~TemplateDialog() override;

    // The control with this number, or nullptr.
    QWidget* GetDlgItem(int id) const;
    QString GetDlgItemText(int id) const;
    void SetDlgItemText(int id, const QString& text);

    DialogBaseUnits BaseUnits() const { return units_; }

    // A control's command, as its click or the keyboard issues it.
    virtual void OnCommand(int id) = 0;

protected:
    struct Control {
        const ControlTemplate* tmpl;
        QWidget* widget;
    };

    const DialogTemplate& Template() const { return template_; }
    const std::vector<Control>& Controls() const { return controls_; }
    // Where every control sits at the template's size, and how it follows a larger window.
    WindowLayout& Layout() { return *layout_; }
    // The first control that takes the focus from the keyboard takes it.
    void FocusFirstControl();
    // The caption above a control (a list's title), UTF-8 from the string table.
    QString CaptionAboveOf(const Control& control) const;

    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    // Arrow keys: next or previous control of the focused control's group, as a dialog does.
    void MoveInGroup(size_t from, bool forward);
    int DefaultButtonId() const;

    const DialogTemplate& template_;
    DialogBaseUnits units_;
    std::unique_ptr<WindowLayout> layout_;
    std::vector<Control> controls_;
    std::vector<QButtonGroup*> radioGroups_;
};
