/*
 * Installs an accessibility factory that Qt asks for each object's interface. A TemplateDialog
 * gets a DialogAccessible, which numbers its normal children first and then the QMenus beneath it
 * that are visible. childCount, child and indexOfChild all rebuild that list, so they agree on the
 * numbering. A LatencyHistoryWindow gets a plain widget interface with the Window role; for every
 * other class Qt keeps its own.
 */
#include "dialog_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMenu>

namespace {

class DialogAccessible : public QAccessibleWidget {
public:
    explicit DialogAccessible(QWidget* dialog) : QAccessibleWidget(dialog, QAccessible::Dialog) {}

    int childCount() const override {
        // The menus are counted afresh on each call, so the count follows whatever menus are open
        // right now.
        return QAccessibleWidget::childCount() + static_cast<int>(OpenMenus().size());
    }

    QAccessibleInterface* child(int index) const override {
        const int controls = QAccessibleWidget::childCount();
        if (index < controls) return QAccessibleWidget::child(index);
        const QList<QMenu*> menus = OpenMenus();
        index -= controls;
        // With 5 controls and one open menu, index 5 gives menus[0] and index 6 gives null.
        return index < menus.size() ? QAccessible::queryAccessibleInterface(menus[index]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child && qobject_cast<QMenu*>(child->object())) {
            // A menu that is not open, or not beneath this window, gives -1.
            const int at = static_cast<int>(OpenMenus().indexOf(child->object()));
            return at < 0 ? -1 : QAccessibleWidget::childCount() + at;
        }
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    QList<QMenu*> OpenMenus() const {
        QList<QMenu*> open;
        // findChildren searches the whole subtree, so nested menus count too.
        for (QMenu* menu : widget()->findChildren<QMenu*>()) {
            if (menu->isVisible()) open.append(menu);
        }
        return open;
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (className == QLatin1String("TemplateDialog") && object && object->isWidgetType()) {
        return new DialogAccessible(static_cast<QWidget*>(object));
    }
    // A window of its own, not a filler: screen readers announce it as a window.
    if (className == QLatin1String("LatencyHistoryWindow") && object && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    return nullptr;
}

}  // namespace

void InstallDialogAccessibility() {
    // The flag keeps a second call from installing the factory twice.
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(Factory);
}
