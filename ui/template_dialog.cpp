/*
 * Builds a Qt dialog from a window template. The constructor sets the title, font and size, then
 * CreateControls makes one widget per template control in template order, places it by dialog
 * units, adds it to the window layout and records it in controls_. ConnectHandlers then routes
 * every button click to OnCommand with the control's id. Lookups by id scan controls_ in order.
 * Keyboard handling sits on top: keyPressEvent handles Enter, and an event filter on each button
 * turns arrow keys into MoveInGroup, which relies on controls_ having exactly one entry per
 * template control at the same index.
 */
#include "template_dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "dialog_accessible.h"
#include "report_list_view.h"
#include "res/resource.h"
#include "res/string_table.h"
#include "texts/string_table.h"

namespace {

// Static text and group boxes never take focus; every other kind takes it by click, and also by
// Tab when its template marks it as a tab stop.
bool TakesFocus(ControlKind kind) {
    return kind != ControlKind::Static && kind != ControlKind::GroupBox;
}

}  // namespace

TemplateDialog::TemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent), template_(dialogTemplate) {
    InstallDialogAccessibility();
    setWindowTitle(LoadResourceString(template_.caption));
    setFont(DialogFont(StringText(template_.fontFace), template_.fontPointSize));
    // BaseUnitsOf reads the dialog's font, so it must follow setFont; every control's pixel
    // rectangle is derived from these units.
    units_ = BaseUnitsOf(font());
    // Opens at the template's size, which is also the smallest; larger, the lists grow.
    const QSize templateSize = MapDialogSize(template_.width, template_.height, units_);
    setMinimumSize(templateSize);
    resize(templateSize);
    // The layout keeps the template size as its reference, and CreateControls adds each control to
    // it, so it has to exist first.
    layout_ = std::make_unique<WindowLayout>(templateSize);
    CreateControls();
    ConnectHandlers();
}

TemplateDialog::~TemplateDialog() = default;

void TemplateDialog::CreateControls() {
    QWidget* previousTabStop = nullptr;
    QButtonGroup* radioGroup = nullptr;
    // SIZE_MAX marks that no radio group has been started yet.
    size_t radioGroupStart = SIZE_MAX;
    const auto& list = template_.controls;
    for (size_t i = 0; i < list.size(); ++i) {
        const ControlTemplate& t = list[i];
        const QString text = LoadResourceString(t.text);
        QWidget* widget = nullptr;
        switch (t.kind) {
            case ControlKind::ListView:
                widget = new ReportListView(this);
                break;
            case ControlKind::ComboBox: {
                auto* combo = new QComboBox(this);
                combo->setEditable(true);
                combo->setInsertPolicy(QComboBox::NoInsert);
                widget = combo;
                break;
            }
            case ControlKind::PushButton: {
                auto* button = new QPushButton(text, this);
                if (t.flags & kDefault) button->setDefault(true);
                widget = button;
                break;
            }
            case ControlKind::Edit:
                widget = new QLineEdit(text, this);
                break;
            case ControlKind::Static: {
                auto* label = new QLabel(text, this);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                widget = label;
                break;
            }
            case ControlKind::GroupBox: {
                auto* box = new QGroupBox(text, this);
                // The frame fills the control's rectangle and its title sits on the top edge.
                box->setStyleSheet(QStringLiteral(
                    "QGroupBox { border: 1px solid palette(mid); border-radius: 2px;"
                    " margin-top: 0.5em; }"
                    "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }"));
                widget = box;
                break;
            }
            case ControlKind::AutoRadio: {
                auto* radio = new QRadioButton(text, this);
                // Radio buttons of one template group exclude each other.
                const size_t start = GroupStart(list, i);
                // A new exclusive group starts when there is none yet or this radio's template
                // group starts elsewhere; radios at 5, 6 and 7 with group start 5 share one group,
                // while a radio whose group starts at 9 gets a new one.
                if (!radioGroup || radioGroupStart != start) {
                    radioGroup = new QButtonGroup(this);
                    radioGroup->setExclusive(true);
                    radioGroups_.push_back(radioGroup);
                    radioGroupStart = start;
                }
                // The button's id within the group is its template control id.
                radioGroup->addButton(radio, t.id);
                widget = radio;
                break;
            }
        }
        widget->setObjectName(QString::fromUtf8(t.name));
        // Screen readers name a control by its text; a list has none, so it takes the caption
        // above it, which tells the three lists apart.
        if (t.kind == ControlKind::ListView) {
            widget->setAccessibleName(QString::fromUtf8(CaptionAbove(list, t)));
        }

        // Converts the template rectangle from dialog units to pixels with the units taken from
        // the dialog font.
        QRect rect = MapDialogRect(t.rect, units_);
        if (t.kind == ControlKind::ComboBox) {
            // The template height includes the drop-down list; the closed box is one line.
            rect.setHeight(widget->sizeHint().height());
        }
        widget->setGeometry(rect);
        // Only lists are registered to grow with the window; every other control keeps its size
        // and is only moved by the layout.
        layout_->Add(widget, rect,
                     t.kind == ControlKind::ListView ? WindowLayout::kList : WindowLayout::kFixed);

        if (t.flags & kTabStop) {
            widget->setFocusPolicy(Qt::StrongFocus);
            // Tab order follows template order across all tab-stop controls, whatever their group.
            if (previousTabStop) setTabOrder(previousTabStop, widget);
            previousTabStop = widget;
        } else {
            widget->setFocusPolicy(TakesFocus(t.kind) ? Qt::ClickFocus : Qt::NoFocus);
        }
        // Arrow keys reach eventFilter only from buttons, because only they get the filter.
        if (qobject_cast<QAbstractButton*>(widget)) widget->installEventFilter(this);
        if (t.flags & kHidden) widget->setVisible(false);
        if (t.flags & kDisabled) widget->setEnabled(false);
        // Keeps a pointer into the template, so the template must outlive the dialog, as template_
        // is only a reference.
        controls_.push_back({&t, widget});
    }
}

// Which command a click issues: every button its own.
void TemplateDialog::ConnectHandlers() {
    for (const Control& c : controls_) {
        if (auto* button = qobject_cast<QAbstractButton*>(c.widget)) {
            const int id = c.tmpl->id;
            // The id is captured by value, so each button issues its own command.
            connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
        }
    }
}

QWidget* TemplateDialog::GetDlgItem(int id) const {
    // Lookups by IDC_STATIC always give nullptr, so no label sharing that number can be reached by
    // id.
    if (id == IDC_STATIC) return nullptr;
    for (const Control& c : controls_) {
        // When two controls share an id, the first in template order wins.
        if (c.tmpl->id == id) return c.widget;
    }
    return nullptr;
}

// Tries each widget type in turn; a list, an unknown widget or nullptr gives an empty string.
QString ControlText(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    return {};
}

// An id that matches nothing gives nullptr here, every cast fails and nothing is changed.
void SetControlText(QWidget* w, const QString& text) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
    if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
    if (auto* c = qobject_cast<QComboBox*>(w)) c->setEditText(text);
    if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(text);
}

QString TemplateDialog::GetDlgItemText(int id) const { return ControlText(GetDlgItem(id)); }

void TemplateDialog::SetDlgItemText(int id, const QString& text) {
    SetControlText(GetDlgItem(id), text);
}

int TemplateDialog::DefaultButtonId() const {
    for (const Control& c : controls_) {
        if (c.tmpl->flags & kDefault) return c.tmpl->id;
    }
    // IDC_STATIC makes GetDlgItem return nullptr, so Enter then issues no command.
    return IDC_STATIC;
}

void TemplateDialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter counts as plain Enter; Enter with any other modifier, and every other key, goes
    // to QDialog.
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier)) {
        QDialog::keyPressEvent(event);  // Esc cancels
        return;
    }
    // Enter never closes the window: a focused push button takes it, otherwise the default
    // button's command is issued, whether that button is shown or not.
    event->accept();
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isVisible()) {
        // A disabled focused push button swallows Enter rather than passing it to the default
        // button.
        if (button->isEnabled()) button->click();
        return;
    }
    const int id = DefaultButtonId();
    // Only enabled is checked, not visible, so a hidden default button still runs its command.
    if (QWidget* w = GetDlgItem(id); w && w->isEnabled()) OnCommand(id);
}

bool TemplateDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        const bool arrow =
            k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down;
        // Returning true keeps the button from handling the arrow itself; a watched object not in
        // controls_ falls through to QDialog.
        if (arrow && (key->modifiers() & ~Qt::KeypadModifier) == 0) {
            for (size_t i = 0; i < controls_.size(); ++i) {
                if (controls_[i].widget == watched) {
                    MoveInGroup(i, k == Qt::Key_Right || k == Qt::Key_Down);
                    return true;
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TemplateDialog::MoveInGroup(size_t from, bool forward) {
    const auto& list = template_.controls;
    const size_t start = GroupStart(list, from);
    const size_t end = GroupEnd(list, start);
    const size_t count = end - start;
    for (size_t step = 1; step < count; ++step) {
        // Wraps around the group: with start 4, end 8 (count 4) and from 5, forward step 1 gives
        // offset 2 (index 6), backward step 1 gives offset 0 (index 4); from itself is never
        // reached, and if nothing qualifies the focus stays.
        const size_t offset = (from - start + (forward ? step : count - step)) % count;
        const Control& c = controls_[start + offset];
        // Skips statics, group boxes and controls that are hidden or disabled at this moment.
        if (!TakesFocus(c.tmpl->kind) || !c.widget->isVisible() || !c.widget->isEnabled()) continue;
        c.widget->setFocus(Qt::TabFocusReason);
        // Moving onto a radio button selects it, as clicking it would.
        if (auto* radio = qobject_cast<QRadioButton*>(c.widget); radio && !radio->isChecked()) {
            // click() emits clicked, so OnCommand runs with the radio's id just as for a mouse
            // click.
            radio->click();
        }
        return;
    }
}

void TemplateDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // layout_ is made only after the constructor's resize, so a resize arriving before then is
    // skipped.
    if (layout_) layout_->Apply(size());
}

void TemplateDialog::FocusFirstControl() {
    for (const Control& c : controls_) {
        // Judges by the template's flags, not the widgets' current state, so a control shown or
        // enabled later is still passed over.
        if ((c.tmpl->flags & kTabStop) && !(c.tmpl->flags & (kHidden | kDisabled))) {
            c.widget->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

QString TemplateDialog::CaptionAboveOf(const Control& control) const {
    return QString::fromUtf8(CaptionAbove(template_.controls, *control.tmpl));
}
