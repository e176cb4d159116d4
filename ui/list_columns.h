#pragma once
#include <QString>
#include <functional>

#include "measure/list_columns.h"

class ListCopyActions;
class ReportListView;

// The window's side of the column table (measure/list_columns.h).

// Gives `list` the columns the lists show: headers from the string table, widths for a window
// `windowWidth` pixels wide at its template size, and how a header click sorts each.
void InsertListColumns(ReportListView& list, int windowWidth);

// Adds the figures that copy and CSV show beside the lists' own columns; `figures` gives those
// of a row of a list, as shown.
using RowFigures = std::function<HostFigures(const ReportListView* list, int row)>;
void AddCopyColumns(ListCopyActions& actions, RowFigures figures);

// The row details' lines of the figures that have one and are known, each after a line break.
QString DetailLines(const HostFigures& figures);
