#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "list_export.h"

class QAction;
class QMenu;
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

    QString SelectedRowsText(const ReportListView* view) const;
    QString ListText(const ReportListView* view) const;
    QString AllListsText() const;
    QByteArray AllListsCsv() const;

    // Selects every row of `view`; a click selects one row again, as before.
    static void SelectAllRows(ReportListView* view);
    // Asks for a file and writes the CSV there whole; says so when it cannot.
    void SaveAllLists();

    // The context menu of `view` (owned by the caller), as a right click shows it.
    QMenu* MakeMenu(ReportListView* view) const;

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
        QAction* history = nullptr;
    };

    void Attach(ReportListView* view);
    void ShowMenu(ReportListView* view, const QPoint& pos);
    const List* Find(const ReportListView* view) const;
    QList<ListTable> AllTables() const;

    std::vector<List> lists_;
    std::vector<Actions> actions_;  // by list
    struct Extra {
        QString header;
        ExtraCell cell;
    };
    std::vector<Extra> extras_;
    HistoryOpener openHistory_;
    ListTable WithExtras(ListTable table, const ReportListView* view, QList<int> rows) const;
};
