/*
 * Turns list views into ListTable values, then those into clipboard text and CSV bytes, and writes
 * a file whole through the platform's no-follow writer. TableOf reads headers and cell texts
 * straight from the view. TabSeparatedText and CsvBytes only format what TableOf took, escaping
 * cells as each format needs. SaveFailureText maps a write failure kind to a resource string for
 * the message box.
 */
#include "list_export.h"

#include <QFile>
#include <algorithm>

#include "platform/safe_file.h"
#include "report_list_view.h"
#include "res/resource.h"
#include "res/string_table.h"

namespace {

// A tab or line break inside a cell would split it; host-list texts never hold one (the
// reader drops blanks), but a cell is made safe anyway.
QString TabCell(const QString& cell) {
    QString out = cell;
    for (QChar& c : out) {
        // Each tab, LF or CR becomes one space, so the cell keeps its length.
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            c = QLatin1Char(' ');
        }
    }
    return out;
}

QString TabLine(const QStringList& cells) {
    QStringList safe;
    safe.reserve(cells.size());
    for (const QString& cell : cells) safe.append(TabCell(cell));
    return safe.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

QString CsvField(const QString& field) {
    // A field holding a comma, a quote, a CR or an LF is quoted, with each quote doubled: a"b,c
    // becomes "a""b,c". Any other field is written bare, leading spaces included.
    const bool quote = field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
                       field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'));
    if (!quote) return field;
    QString doubled = field;
    doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

void AppendCsvRecord(QString& out, const QString& first, const QStringList& rest) {
    out += CsvField(first);
    for (const QString& field : rest) out += QLatin1Char(',') + CsvField(field);
    out += QLatin1String("\r\n");
}

}  // namespace

ListTable TableOf(const ReportListView& list, const QString& title, QList<int> rows) {
    ListTable table;
    table.title = title;
    const int columns = list.columnCount();
    for (int c = 0; c < columns; ++c) {
        const QTableWidgetItem* header = list.horizontalHeaderItem(c);
        table.headers.append(header ? header->text() : QString());
    }
    // Sorting makes the lines follow the list's order, whatever order the caller's rows came in;
    // indexes outside 0 to count−1 are skipped.
    std::sort(rows.begin(), rows.end());
    for (int row : rows) {
        if (row < 0 || row >= list.GetItemCount()) continue;
        QStringList cells;
        for (int c = 0; c < columns; ++c) cells.append(list.GetItemText(row, c));
        table.rows.append(cells);
    }
    return table;
}

ListTable TableOf(const ReportListView& list, const QString& title) {
    QList<int> rows;
    for (int row = 0; row < list.GetItemCount(); ++row) rows.append(row);
    return TableOf(list, title, rows);
}

QString TabSeparatedText(const ListTable& table) {
    QString text = TabLine(table.headers);
    for (const QStringList& row : table.rows) text += TabLine(row);
    return text;
}

QString TabSeparatedText(const QList<ListTable>& tables) {
    QString text;
    for (const ListTable& table : tables) {
        // After the first table the text always ends in a line feed, so this line feed adds the
        // empty line between tables.
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += TabCell(table.title) + QLatin1Char('\n') + TabSeparatedText(table);
    }
    return text;
}

QByteArray CsvBytes(const QList<ListTable>& tables, const QString& listHeader) {
    QString text;
    // The header record uses the first table's headers; with no tables it holds only listHeader.
    // Each data record then starts with its own table's title.
    AppendCsvRecord(text, listHeader, tables.isEmpty() ? QStringList() : tables[0].headers);
    for (const ListTable& table : tables) {
        for (const QStringList& row : table.rows) AppendCsvRecord(text, table.title, row);
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

platform::SafeWriteOutcome WriteWholeFile(const QString& path, const QByteArray& bytes) {
    // Not QSaveFile: it resolves a symbolic link at `path`, dangling ones included, and writes to
    // its target, so a link planted under the name the user chooses would send the file
    // elsewhere.
    return platform::WriteFileNoFollow(
        QFile::encodeName(path).toStdString(),
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

QString SaveFailureText(platform::SafeWriteFailure failure) {
    using platform::SafeWriteFailure;
    // kCannotWrite and kAbandoned fall through to the general cannot-write text, and so does any
    // value outside these cases.
    switch (failure) {
        case SafeWriteFailure::kLink:
            return LoadResourceString(IDS_SAVE_THROUGH_LINK);
        case SafeWriteFailure::kNotRegular:
        case SafeWriteFailure::kCannotReplace:
            return LoadResourceString(IDS_SAVE_CANNOT_REPLACE);
        case SafeWriteFailure::kCannotCreate:
            return LoadResourceString(IDS_SAVE_CANNOT_CREATE);
        case SafeWriteFailure::kCannotWrite:
        case SafeWriteFailure::kAbandoned:
            break;
    }
    return LoadResourceString(IDS_SAVE_CANNOT_WRITE);
}
