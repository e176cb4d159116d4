/*
 * Puts message boxes, yes-or-no questions, URL opening and save-file dialogs behind replaceable
 * std::function slots, so the program and its tests reach Qt only through them. Each slot is a
 * function-local static that starts out holding the real Qt implementation. The public calls
 * invoke whatever the slot holds, and the Set functions swap in a new one and hand back the old.
 * Message boxes and questions are captioned with ApplicationTitle(). LoadQtTranslations installs a
 * single translator that is kept for the life of the process.
 */
#include "platform/qt/window_services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <utility>

namespace platform {

namespace {

void RealMessageBox(const QString& caption, const QString& text) {
    // Parenting to the active modal widget first keeps the box above a dialog that is already
    // open; with no window at all, the box has no owner.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) owner = QApplication::activeWindow();
    // A warning, as the program's message boxes have always shown it; the text can be selected
    // so that a command in it can be copied.
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, owner);
    // Plain text shows any markup characters in the message literally.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // An indented line is a command: the box is made wide enough that none wraps.
    int widest = 0;
    const QFontMetrics metrics(box.font());
    // Only lines starting with four spaces are measured, each with two average character widths of
    // margin: a 300-pixel line at 7 pixels per character asks for 314.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("    "))) {
            widest =
                std::max(widest, metrics.horizontalAdvance(line) + metrics.averageCharWidth() * 2);
        }
    }
    // The label is found by the object name QMessageBox gives it; if it is absent, or no line was
    // indented, Qt's own width is left as it is.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        label && widest > 0) {
        label->setMinimumWidth(widest);
    }
    box.exec();
}

void RealOpenUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

QString RealChooseSaveFileName(const QString& title, const QString& suggested,
                               const QString& filter) {
    QFileDialog dialog(QApplication::activeWindow(), title, suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // "Name (*.csv)" gives "csv".
    const qsizetype star = filter.indexOf(QLatin1String("(*."));
    if (star >= 0) dialog.setDefaultSuffix(filter.mid(star + 3).section(QLatin1Char(')'), 0, 0));
    // Cancelling, or accepting with nothing selected, yields an empty QString.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

// As function-local statics, the slots are built on first use, so a Set call made before any other
// code runs still finds the real service in place.
MessageBoxService& MessageBoxSlot() {
    static MessageBoxService service = RealMessageBox;
    return service;
}

UrlOpenService& UrlOpenSlot() {
    static UrlOpenService service = RealOpenUrl;
    return service;
}

SaveFileService& SaveFileSlot() {
    static SaveFileService service = RealChooseSaveFileName;
    return service;
}

bool RealAskYesNo(const QString& caption, const QString& text) {
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) owner = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    owner);
    // No is the default, so pressing Enter never confirms.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QuestionService& QuestionSlot() {
    static QuestionService service = RealAskYesNo;
    return service;
}

}  // namespace

// The translator is released from the unique_ptr only after a successful load. A failed load
// deletes it, and a later call tries again; an installed translator stays alive, as Qt needs it
// to.
bool LoadQtTranslations() {
    static QTranslator* translator = nullptr;
    if (translator) return true;
    auto loaded = std::make_unique<QTranslator>();
    // Looks in Qt's translations folder for the qtbase file for that locale, with "_" joining the
    // name and the locale.
    if (!loaded->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    translator = loaded.release();
    QCoreApplication::installTranslator(translator);
    return true;
}

// completeBaseName drops only the last suffix, so "/opt/tool.bin" gives "tool" and "a.b.c" gives
// "a.b"; an empty result falls back to the application name.
QString ApplicationTitle() {
    const QString path = QCoreApplication::applicationFilePath();
    const QString name = QFileInfo(path).completeBaseName();
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

void ShowMessageBox(const QString& text) { MessageBoxSlot()(ApplicationTitle(), text); }

void OpenUrl(const QUrl& url) { UrlOpenSlot()(url); }

QString ChooseSaveFileName(const QString& title, const QString& suggested, const QString& filter) {
    return SaveFileSlot()(title, suggested, filter);
}

// Replacing an empty function with the real one means a slot is never empty, so no call can throw
// bad_function_call. Passing the returned function back restores the earlier service.
MessageBoxService SetMessageBoxService(MessageBoxService service) {
    if (!service) service = RealMessageBox;
    return std::exchange(MessageBoxSlot(), std::move(service));
}

UrlOpenService SetUrlOpenService(UrlOpenService service) {
    if (!service) service = RealOpenUrl;
    return std::exchange(UrlOpenSlot(), std::move(service));
}

SaveFileService SetSaveFileService(SaveFileService service) {
    if (!service) service = RealChooseSaveFileName;
    return std::exchange(SaveFileSlot(), std::move(service));
}

bool AskYesNo(const QString& text) { return QuestionSlot()(ApplicationTitle(), text); }

QuestionService SetQuestionService(QuestionService service) {
    if (!service) service = RealAskYesNo;
    return std::exchange(QuestionSlot(), std::move(service));
}

}  // namespace platform
