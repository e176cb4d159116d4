#pragma once
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "list_export.h"

class QAction;
class QMenu;
class QThread;
class QPoint;
class ReportListView;

// The folder that save dialogs (CSV, report) start in: the user's documents folder, or the
// home folder when there is none.
QString DocumentsFolder();

// Copy and export for the window's lists. Each list takes Ctrl+C (copy the selected rows) and
// Ctrl+A (select all its rows), and has a context menu: copy the selected rows, copy all rows
// of this list, copy all lists (each under its title), save all lists to a CSV file.
class ListCopyActions : public QObject {
    Q_OBJECT

public:
    struct List {
        ReportListView* view;
        QString title;  // the text above the list
    };

    ListCopyActions(std::vector<List> lists, QObject* parent);
    ~ListCopyActions() override;

    QString SelectedRowsText(const ReportListView* view) const;
    QString ListText(const ReportListView* view) const;
    QString AllListsText() const;
    QByteArray AllListsCsv() const;

    // Selects every row of `view`; a click selects one row again, as before.
    static void SelectAllRows(ReportListView* view);
    // Asks for a file and writes the CSV there whole; says so when it cannot.
    void SaveAllLists();

    // Asks for a file (starting in the documents folder) and writes the report for support of
    // the last 24 hours of the measurement record there, with its CSV beside it, off the window
    // thread; says in a message box what was written or why nothing was.
    void WriteDiagnosticReport();
    // True while a report is being written.
    bool WritingReport() const { return reportThread_ != nullptr; }

    // The context menu of `view` (owned by the caller), as a right click shows it.
    QMenu* MakeMenu(ReportListView* view) const;
    // Adds an action of another feature (IDS_CLEAR_RECORD, IDS_PAUSE_ALERTS) to the end of every
    // list's context menu, after one separator, with its shortcut shown there and working in every
    // list; the caller keeps it alive as long as the lists.
    void AddMenuAction(QAction* action);

    // Adds an action about one row to every list: in the context menu below the copy actions
    // (with its shortcut shown), and as the shortcut on the list. `handler` gets the list and
    // its current row (the one right-clicked); it is not called without a current row.
    using RowHandler = std::function<void(ReportListView* view, int row)>;
    void AddRowAction(int textId, const char* name, const QKeySequence& shortcut,
                      RowHandler handler);

    // A column that copy and CSV add after the list's own (the list keeps its columns):
    // `cell` gives the text of a row as shown.
    using ExtraCell = std::function<QString(const ReportListView* view, int row)>;
    void AddExtraColumn(const QString& header, ExtraCell cell);
    // What "history" (Ctrl+H, and in the menu) opens for the current row of a list.
    using HistoryOpener = std::function<void(ReportListView* view, int row)>;
    void SetHistoryOpener(HistoryOpener opener) { openHistory_ = std::move(opener); }

private:
    struct Actions {
        QAction* copySelected;
        QAction* copyList;
        QAction* copyAll;
        QAction* save;
        QAction* report;
        QAction* history = nullptr;
    };

    void Attach(ReportListView* view);
    void ShowMenu(ReportListView* view, const QPoint& pos);
    const List* Find(const ReportListView* view) const;
    QList<ListTable> AllTables() const;

    std::vector<List> lists_;
    std::vector<Actions> actions_;  // by list
    QThread* reportThread_ = nullptr;
    std::vector<QAction*> extraActions_;
    // The actions about one row, by list, in the order added.
    std::vector<std::vector<QAction*>> rowActions_;
    struct Extra {
        QString header;
        ExtraCell cell;
    };
    std::vector<Extra> extras_;
    HistoryOpener openHistory_;
    ListTable WithExtras(ListTable table, const ReportListView* view, QList<int> rows) const;
};
