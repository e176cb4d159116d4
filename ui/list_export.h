#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/safe_file.h"

class ReportListView;

// One list as the window shows it: the title above it, its column headers and the texts of
// the rows taken, in row order.
struct ListTable {
    QString title;
    QStringList headers;
    QList<QStringList> rows;
};

// The table of `list` with the given rows (indexes in any order, each once), or all rows.
ListTable TableOf(const ReportListView& list, const QString& title, QList<int> rows);
ListTable TableOf(const ReportListView& list, const QString& title);

// Text for the clipboard: the header line, then one line per row, cells separated by tabs,
// every line ended by a line feed.
QString TabSeparatedText(const ListTable& table);
// Several lists, each under its title line, with an empty line between them.
QString TabSeparatedText(const QList<ListTable>& tables);

// A CSV file of several lists as one table: a first column named `listHeader` holds each
// row's list title, then the list's own columns (the first list's headers name them).
// UTF-8 with a byte-order mark, fields quoted as RFC 4180 says, records ended by CR LF.
QByteArray CsvBytes(const QList<ListTable>& tables, const QString& listHeader);

// Writes `bytes` to `path` whole or not at all: into a new file of its own beside it, which
// then replaces `path` (an existing file stays as it was when anything fails). A symbolic link
// at `path` is refused, never written through (platform/safe_file.h).
[[nodiscard]] platform::SafeWriteOutcome WriteWholeFile(const QString& path,
                                                        const QByteArray& bytes);
// Why writing failed, in the user's language, for the save-failed message.
QString SaveFailureText(platform::SafeWriteFailure failure);
