/*
 * Puts copy, select-all, CSV save, diagnostic report and per-row actions on each list given at
 * construction. The constructor calls Attach once per list; Attach makes the actions as children
 * of that view and stores them in actions_ at the same index as the list in lists_. Copy and CSV
 * text passes from TableOf through WithExtras, which appends the registered extra columns, into
 * list_export's formatting. MakeMenu builds a new context menu on each right click and greys
 * actions that cannot act, re-enabling them when the menu goes. A report runs on the QThread held
 * in reportThread_, which also blocks a second report until the first is done.
 */
#include "list_actions.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <memory>

#include "platform/qt/window_services.h"
#include "report/report_builder.h"
#include "report/time_span.h"
#include "report_list_view.h"
#include "res/resource.h"
#include "res/string_table.h"

namespace {

void CopyText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

}  // namespace

QString DocumentsFolder() {
    // Where users look for what they saved; never the program's hidden data folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder both when Qt gives no documents location (an empty string) and
    // when the folder it gives is not on disk, so a save dialog never starts in a missing folder.
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    return folder;
}

namespace {

// selectedIndexes gives one index per selected cell, so a row with four selected cells comes four
// times; the set keeps each row once. The order that comes back is the set's, which is why TableOf
// and WithExtras sort it.
QList<int> SelectedRows(const ReportListView* view) {
    QSet<int> rows;
    for (const QModelIndex& index : view->selectionModel()->selectedIndexes()) {
        rows.insert(index.row());
    }
    return QList<int>(rows.begin(), rows.end());
}

}  // namespace

ListCopyActions::ListCopyActions(std::vector<List> lists, QObject* parent)
    : QObject(parent), lists_(std::move(lists)) {
    // Attach runs in lists_ order, so actions_[i] belongs to lists_[i]; MakeMenu depends on that
    // index match.
    for (const List& list : lists_) Attach(list.view);
}

void ListCopyActions::Attach(ReportListView* view) {
    // Each action is a child of the view, so it is deleted with the list, and it is added to the
    // view so its shortcut works. WidgetShortcut makes the key act only in the list that has
    // focus, so Ctrl+C in one list never copies another.
    auto make = [&](int textId, const char* name, auto handler) {
        auto* action = new QAction(LoadResourceString(textId), view);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, handler);
        view->addAction(action);
        return action;
    };
    Actions a;
    a.copySelected = make(IDS_COPY_SELECTED, "copySelectedRows", [this, view] {
        // With no selection Ctrl+C does nothing and the clipboard keeps what it had, rather than
        // getting a text with only the header line.
        if (view->selectionModel()->hasSelection()) CopyText(SelectedRowsText(view));
    });
    a.copySelected->setShortcut(QKeySequence::Copy);
    a.copySelected->setShortcutVisibleInContextMenu(true);
    a.copyList = make(IDS_COPY_LIST, "copyListRows", [this, view] { CopyText(ListText(view)); });
    a.copyAll = make(IDS_COPY_ALL_LISTS, "copyAllLists", [this] { CopyText(AllListsText()); });
    a.save = make(IDS_SAVE_CSV, "saveAllListsCsv", [this] { SaveAllLists(); });
    a.report = make(IDS_MAKE_REPORT, "writeDiagnosticReport", [this] { WriteDiagnosticReport(); });
    a.history = make(IDS_OPEN_HISTORY, "openHistory", [this, view] {
        const int row = view->currentRow();
        // The history action exists for every list even with no opener set; it then does nothing,
        // and MakeMenu leaves it out of the menu.
        if (openHistory_ && row >= 0) openHistory_(view, row);
    });
    // Every action of the menu has a key, shown beside it.
    a.copyList->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    a.copyAll->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    a.save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    a.report->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    a.history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    for (QAction* action : {a.copyList, a.copyAll, a.save, a.report, a.history}) {
        action->setShortcutVisibleInContextMenu(true);
    }
    actions_.push_back(a);

    // Not in the menu: Ctrl+A only.
    auto* selectAll = new QAction(view);
    selectAll->setObjectName(QStringLiteral("selectAllRows"));
    selectAll->setShortcut(QKeySequence::SelectAll);
    selectAll->setShortcutContext(Qt::WidgetShortcut);
    // The view is the receiver, so this connection ends when the list is deleted.
    connect(selectAll, &QAction::triggered, view, [view] { SelectAllRows(view); });
    view->addAction(selectAll);

    // With CustomContextMenu a right click emits customContextMenuRequested with a position in
    // viewport coordinates, and ShowMenu builds the menu from that.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint& pos) { ShowMenu(view, pos); });
}

const ListCopyActions::List* ListCopyActions::Find(const ReportListView* view) const {
    for (const List& list : lists_) {
        if (list.view == view) return &list;
    }
    // Callers return empty text for a view they cannot find.
    return nullptr;
}

QString ListCopyActions::SelectedRowsText(const ReportListView* view) const {
    const List* list = Find(view);
    if (!list) return {};
    const QList<int> rows = SelectedRows(view);
    // With rows 5 and 2 selected, the set may give {5, 2}; TableOf sorts its copy to 2, 5, and
    // WithExtras sorts its own copy the same way, so extra cell i lands on table line i.
    return TabSeparatedText(WithExtras(TableOf(*view, list->title, rows), view, rows));
}

void ListCopyActions::AddExtraColumn(const QString& header, ExtraCell cell) {
    // Extras apply to every list and only to copies made afterwards. The order of these calls sets
    // the order of the extra columns.
    extras_.push_back({header, std::move(cell)});
}

ListTable ListCopyActions::WithExtras(ListTable table, const ReportListView* view,
                                      QList<int> rows) const {
    // The rows as TableOf took them: in the order shown, the ones that exist.
    std::sort(rows.begin(), rows.end());
    // This must drop exactly the rows TableOf dropped, or the extra cells shift. With rows {-1,
    // 1}, TableOf keeps only row 1 as table.rows[0]; without this erase, rows[0] would still be -1
    // and row 1's line would get the cell asked for row -1.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [view](int row) { return row < 0 || row >= view->GetItemCount(); }),
               rows.end());
    for (const Extra& extra : extras_) {
        table.headers.append(extra.header);
        for (qsizetype i = 0; i < table.rows.size() && i < rows.size(); ++i) {
            table.rows[i].append(extra.cell(view, rows[i]));
        }
    }
    return table;
}

namespace {

QList<int> AllRows(const ReportListView* view) {
    QList<int> rows;
    // These are the same rows the one-argument TableOf takes, so the extras line up row for row.
    for (int row = 0; row < view->GetItemCount(); ++row) rows.append(row);
    return rows;
}

}  // namespace

QString ListCopyActions::ListText(const ReportListView* view) const {
    const List* list = Find(view);
    if (!list) return {};
    return TabSeparatedText(WithExtras(TableOf(*view, list->title), view, AllRows(view)));
}

QList<ListTable> ListCopyActions::AllTables() const {
    QList<ListTable> tables;
    for (const List& list : lists_) {
        // Each list becomes one table under its own title, in the order the lists were given at
        // construction.
        tables.append(WithExtras(TableOf(*list.view, list.title), list.view, AllRows(list.view)));
    }
    return tables;
}

QString ListCopyActions::AllListsText() const { return TabSeparatedText(AllTables()); }

QByteArray ListCopyActions::AllListsCsv() const {
    // The CSV has a single header line, taken from the first table, so the later lists' cells are
    // written under the first list's column names.
    return CsvBytes(AllTables(), LoadResourceString(IDS_CSV_LIST_HEADER));
}

void ListCopyActions::SelectAllRows(ReportListView* view) {
    const int rows = view->GetItemCount(), columns = view->columnCount();
    // An empty list, or one with no columns, has no valid corner index for a range, so nothing is
    // selected.
    if (rows == 0 || columns == 0) return;
    // The list takes single selections from the mouse and keyboard; the selection model
    // itself holds any, so all rows can be selected for copying.
    const QItemSelection all(view->model()->index(0, 0),
                             view->model()->index(rows - 1, columns - 1));
    // ClearAndSelect replaces any earlier selection instead of adding to it.
    view->selectionModel()->select(all, QItemSelectionModel::ClearAndSelect);
}

void ListCopyActions::SaveAllLists() {
    // The suggested name is stamped to the second, unlike the report's, which stops at minutes, so
    // two saves in one minute get different names.
    const QString suggested =
        QDir(DocumentsFolder())
            .filePath(
                LoadResourceString(IDS_CSV_FILE_NAME)
                    .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    const QString path = platform::ChooseSaveFileName(
        LoadResourceString(IDS_SAVE_CSV_TITLE), suggested, LoadResourceString(IDS_CSV_FILTER));
    // An empty path ends the save here, with no file written and no message shown.
    if (path.isEmpty()) return;
    // The outcome tests true only when the write failed, and then carries the failure kind that
    // SaveFailureText turns into the reason. The path is shown with the platform's separators.
    if (const platform::SafeWriteOutcome failed = WriteWholeFile(path, AllListsCsv())) {
        platform::ShowMessageBox(
            LoadResourceString(IDS_SAVE_FAILED)
                .arg(QDir::toNativeSeparators(path), SaveFailureText(failed->kind)));
    }
}

ListCopyActions::~ListCopyActions() {
    // The report thread reads the record and writes files; let it finish rather than cut it off.
    if (reportThread_) {
        // wait blocks the window thread until WriteReport returns, however long that takes.
        reportThread_->wait();
        delete reportThread_;
    }
}

void ListCopyActions::WriteDiagnosticReport() {
    // Only one report runs at a time: reportThread_ is set from start until the finished handler
    // clears it. MakeMenu greys the menu entry meanwhile, and this guard also covers the Ctrl+R
    // shortcut.
    if (WritingReport()) return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString suggested =
        QDir(folder.isEmpty() ? QDir::homePath() : folder)
            .filePath(
                LoadResourceString(IDS_REPORT_FILE_NAME)
                    .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm"))));
    const QString path = platform::ChooseSaveFileName(
        LoadResourceString(IDS_REPORT_TITLE), suggested, LoadResourceString(IDS_REPORT_FILTER));
    if (path.isEmpty()) return;
    report::ReportRequest request;
    request.recordPath = report::DefaultRecordPath();
    request.toMs = report::NowMs();
    // 24 × 3,600,000 ms is 86,400,000 ms, so the report covers the day up to the moment it was
    // asked for.
    request.fromMs = request.toMs - 24 * 3'600'000LL;
    // encodeName gives the path in the file system's local 8-bit encoding, which the report writer
    // takes as a std::string.
    request.htmlPath = QFile::encodeName(path).toStdString();
    // Reading a day of results takes a moment: the window goes on meanwhile.
    auto outcome = std::make_shared<report::ReportOutcome>();
    reportThread_ =
        QThread::create([request, outcome] { *outcome = report::WriteReport(request); });
    // Because `this` is the receiver, the handler runs on the window thread after the thread
    // function has returned. Clearing reportThread_ makes WritingReport false again, and
    // deleteLater deletes the QThread once control is back in the event loop.
    connect(reportThread_, &QThread::finished, this, [this, outcome] {
        reportThread_->deleteLater();
        reportThread_ = nullptr;
        platform::ShowMessageBox(QString::fromStdString(outcome->message));
    });
    reportThread_->start();
}

QMenu* ListCopyActions::MakeMenu(ReportListView* view) const {
    for (size_t i = 0; i < lists_.size(); ++i) {
        if (lists_[i].view != view) continue;
        const Actions& a = actions_[i];
        auto* menu = new QMenu(view);
        // Greyed while the menu shows nothing to copy; Ctrl+C must work again afterwards.
        a.copySelected->setEnabled(view->selectionModel()->hasSelection());
        auto enable = [action = a.copySelected] { action->setEnabled(true); };
        connect(menu, &QMenu::aboutToHide, a.copySelected, enable);
        connect(menu, &QObject::destroyed, a.copySelected, enable);
        menu->addAction(a.copySelected);
        menu->addAction(a.copyList);
        menu->addAction(a.copyAll);
        menu->addSeparator();
        menu->addAction(a.save);
        a.report->setEnabled(!WritingReport());
        menu->addAction(a.report);
        // What concerns the chosen row: greyed while none is chosen, and the shortcuts must
        // work again afterwards.
        std::vector<QAction*> rowActions;
        // rowActions_ is empty until AddRowAction is first called, which is why index i is checked
        // before it is used.
        if (openHistory_) rowActions.push_back(a.history);
        if (i < rowActions_.size()) {
            rowActions.insert(rowActions.end(), rowActions_[i].begin(), rowActions_[i].end());
        }
        if (!rowActions.empty()) menu->addSeparator();
        for (QAction* action : rowActions) {
            // A current row of -1 means no row is chosen; the row actions and their shortcuts are
            // then greyed until the menu hides.
            action->setEnabled(view->currentRow() >= 0);
            auto enable = [action] { action->setEnabled(true); };
            connect(menu, &QMenu::aboutToHide, action, enable);
            connect(menu, &QObject::destroyed, action, enable);
            menu->addAction(action);
        }
        if (!extraActions_.empty()) menu->addSeparator();
        // These are the same QAction objects in every list's menu; they are not copied per list.
        for (QAction* extra : extraActions_) menu->addAction(extra);
        return menu;
    }
    // A view that is not among lists_ gets no menu, and ShowMenu then shows nothing.
    return nullptr;
}

void ListCopyActions::AddMenuAction(QAction* action) {
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setShortcutVisibleInContextMenu(true);
    // Only lists given at construction get the action. Its parent is left as it was, so ownership
    // stays with the caller.
    for (const List& list : lists_) list.view->addAction(action);
    extraActions_.push_back(action);
}

void ListCopyActions::AddRowAction(int textId, const char* name, const QKeySequence& shortcut,
                                   RowHandler handler) {
    // resize keeps the row actions already added and ensures there is one vector per list, so
    // MakeMenu's index i works after the first call.
    rowActions_.resize(lists_.size());
    for (size_t i = 0; i < lists_.size(); ++i) {
        ReportListView* view = lists_[i].view;
        // There is one QAction per list, a child of that list, so each handler knows its view. The
        // triggered lambda checks for a current row again because a shortcut can fire when no menu
        // is open.
        auto* action = new QAction(LoadResourceString(textId), view);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setShortcutVisibleInContextMenu(true);
        connect(action, &QAction::triggered, this, [view, handler] {
            if (view->currentRow() >= 0) handler(view, view->currentRow());
        });
        view->addAction(action);
        rowActions_[i].push_back(action);
    }
}

void ListCopyActions::ShowMenu(ReportListView* view, const QPoint& pos) {
    QMenu* menu = MakeMenu(view);
    if (!menu) return;
    // WA_DeleteOnClose deletes the menu once it closes, and that deletion fires the destroyed
    // connections that re-enable the greyed actions. popup returns at once, so the menu must not
    // be deleted here.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(view->viewport()->mapToGlobal(pos));
}
