/*
 * Links the shared column table kListColumns to the window. The first kShownColumns entries become
 * list columns, entries placed for copy become extra columns of copy and CSV, and entries with a
 * detail line fill the row-details text.
 */
#include "list_columns.h"

#include "list_actions.h"
#include "report_list_view.h"
#include "res/string_table.h"
#include "texts/string_table.h"

void InsertListColumns(ReportListView& list, int windowWidth) {
    // A 600-pixel window gives 10 pixels per sixtieth, so a column of 5 sixtieths plus 4 pixels is
    // 54 pixels wide; the remainder of the division is dropped.
    const int sixtieth = windowWidth / 60;
    for (int i = 0; i < kShownColumns; ++i) {
        const ListColumn& c = kListColumns[i];
        list.InsertColumn(i, LoadResourceString(c.header),
                          c.widthSixtieths * sixtieth + c.widthPixels, c.sort);
    }
}

void AddCopyColumns(ListCopyActions& actions, RowFigures figures) {
    for (const ListColumn& c : kListColumns) {
        if (c.place != ColumnPlace::kCopy) continue;
        actions.AddExtraColumn(LoadResourceString(c.header),
                               [&c, figures](const ReportListView* list, int row) {
                                   return QString::fromStdString(CellText(c, figures(list, row)));
                               });
    }
}

QString DetailLines(const HostFigures& figures) {
    QString lines;
    for (const ListColumn& c : kListColumns) {
        if (c.detailLine == 0 || !c.text) continue;
        if (const std::optional<std::string> text = c.text(figures)) {
            lines += QLatin1Char('\n') +
                     QString::fromStdString(FillText(StringText(c.detailLine), *text));
        }
    }
    return lines;
}
