#pragma once
#include <QString>
#include <QUrl>
#include <functional>

// Window-side services that reach beyond the program: message boxes, the web browser and
// the file dialog.
// Each goes through a replaceable service so that tests neither block nor start a browser.
namespace platform {

// The program's name as message boxes show it: its file name without the extension.
QString ApplicationTitle();

// Installs Qt's own Simplified Chinese translations (the standard buttons' captions), once.
// False when they are not installed (Debian package qt6-translations-l10n).
bool LoadQtTranslations();

// Message box with one OK button, captioned with ApplicationTitle(); returns when closed.
void ShowMessageBox(const QString& text);

// Shows a web address in the user's browser; does not wait for it.
void OpenUrl(const QUrl& url);

// Asks where to save a file: a file dialog titled `title` that starts at `suggested` and
// shows files matching `filter` ("Name (*.ext)"); a name without an extension gets the
// filter's. Returns the chosen path, or an empty string when the user cancelled.
QString ChooseSaveFileName(const QString& title, const QString& suggested, const QString& filter);

using MessageBoxService = std::function<void(const QString& caption, const QString& text)>;
using UrlOpenService = std::function<void(const QUrl& url)>;
using SaveFileService =
    std::function<QString(const QString& title, const QString& suggested, const QString& filter)>;

// Replace the real services; an empty function puts the real one back. Returns the previous.
MessageBoxService SetMessageBoxService(MessageBoxService service);
UrlOpenService SetUrlOpenService(UrlOpenService service);
SaveFileService SetSaveFileService(SaveFileService service);

// Asks a yes-or-no question in a message box captioned with ApplicationTitle(), with Qt's own
// translated Yes and No buttons, No the default. True when the user chose Yes.
bool AskYesNo(const QString& text);
using QuestionService = std::function<bool(const QString& caption, const QString& text)>;
QuestionService SetQuestionService(QuestionService service);

}  // namespace platform
