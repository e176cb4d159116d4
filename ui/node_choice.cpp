/*
 * Adds node-choice aids on top of the dialog's three report lists. It makes the lists sortable and
 * fits their first column, takes a recommendation line from the bottom of the server list, and
 * lays an empty-state label over each list. A one-second timer runs UpdateRecommendation, which
 * reads each server row's latency samples, lets NodeChoiceRule pick a node, tints that row and
 * writes a full and a short sentence for FitLineText to fit to the line's width. The host-file
 * states are read only in ShowEmptyStates; model signals and the resize and move events caught in
 * eventFilter only show, hide and place labels with the text already stored.
 */
#include "node_choice.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <cmath>

#include "hostlists/host_file_state.h"
#include "list_actions.h"
#include "measure/number_text.h"
#include "report_list_view.h"
#include "res/resource.h"
#include "res/string_table.h"
#include "speedtest_dialog.h"
#include "window_layout.h"

namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// Rounds to the nearest whole number before formatting, halves away from zero: 12.5 shows as 13.
QString Whole(double value) { return Q(IntegerText(std::llround(value))); }

// Whole minutes from 60 000 ms up, otherwise whole seconds, both truncated: 125 000 ms gives 2
// minutes, 59 999 ms gives 59 seconds.
QString SpanText(int64_t spanMs) {
    if (spanMs >= 60 * 1000) return LoadResourceString(IDS_SPAN_MINUTES).arg(spanMs / 60000);
    return LoadResourceString(IDS_SPAN_SECONDS).arg(spanMs / 1000);
}

// Returns an empty text when the file gave hosts, which ShowEmptyLabel reads as "no label".
// Otherwise it gives one message per state with the file name and its folder in native separators,
// followed by a second sentence whenever check.otherCase is set.
QString EmptyStateText(const std::string& file, size_t hosts) {
    const HostFileCheck check = CheckHostFile(file, hosts);
    int id = 0;
    switch (check.state) {
        case HostFileState::kHasHosts:
            return {};
        case HostFileState::kMissing:
            id = IDS_EMPTY_MISSING;
            break;
        case HostFileState::kUnreadable:
            id = IDS_EMPTY_UNREADABLE;
            break;
        case HostFileState::kNoHosts:
            id = IDS_EMPTY_NO_HOSTS;
            break;
    }
    QString text = LoadResourceString(id).arg(Q(file), QDir::toNativeSeparators(Q(check.folder)));
    if (!check.otherCase.empty()) {
        text += LoadResourceString(IDS_EMPTY_OTHER_CASE).arg(Q(check.otherCase), Q(file));
    }
    return text;
}

}  // namespace

NodeChoice::NodeChoice(SpeedTestDialog& dialog, WindowLayout& layout)
    : QObject(&dialog), dialog_(dialog) {
    ReportListView* lists[] = {dialog.ServerListView(), dialog.TelecomListView(),
                               dialog.NetcomListView()};
    for (ReportListView* list : lists) {
        list->SetSortable(true);
        list->SetFitFirstColumn(true);
    }

    // The line sits where the server list's last line was, so the window keeps its size.
    line_ = new QLabel(&dialog);
    line_->setObjectName(QStringLiteral("recommendation"));
    line_->setTextFormat(Qt::PlainText);
    line_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The line is one font line plus 4 pixels high, and the server list loses exactly that height.
    // For example, a 15-pixel font gives a 19-pixel line in the strip freed below the list.
    const int lineHeight = line_->fontMetrics().height() + 4;
    QRect server = layout.RectOf(dialog.ServerListView());
    server.setHeight(server.height() - lineHeight);
    layout.SetRect(dialog.ServerListView(), server);
    layout.Add(line_, QRect(server.left() + 2, server.bottom() + 1, server.width() - 2, lineHeight),
               WindowLayout::kWideLine);
    line_->show();
    // Watching the line's own events lets a resize refit its text in eventFilter.
    line_->installEventFilter(this);

    for (size_t i = 0; i < empty_.size(); ++i) {
        EmptyState& state = empty_[i];
        state.list = lists[i];
        state.label = new QLabel(&dialog);
        state.label->setObjectName(QStringLiteral("emptyState"));
        state.label->setTextFormat(Qt::PlainText);
        state.label->setWordWrap(true);
        state.label->setAlignment(Qt::AlignCenter);
        state.label->setMargin(6);
        // The list under it keeps its clicks and its menu.
        state.label->setAttribute(Qt::WA_TransparentForMouseEvents);
        state.label->hide();
        // Both the list and its viewport are watched, because the label covers the viewport and
        // its place in the dialog moves with either of them.
        state.list->installEventFilter(this);
        state.list->viewport()->installEventFilter(this);
        QAbstractItemModel* model = state.list->model();
        // Captures the index and looks the state up at each call; every insert, remove or reset
        // recomputes that list's label from the stored text.
        auto refresh = [this, i] { ShowEmptyLabel(empty_[i]); };
        connect(model, &QAbstractItemModel::rowsInserted, this, refresh);
        connect(model, &QAbstractItemModel::rowsRemoved, this, refresh);
        connect(model, &QAbstractItemModel::modelReset, this, refresh);
    }
    ShowEmptyStates();

    dialog.ListActions().SetHistoryOpener(
        [&dialog](ReportListView* view, int row) { dialog.OpenHistory(view, row); });

    connect(&timer_, &QTimer::timeout, this, &NodeChoice::UpdateRecommendation);
    timer_.start(kUpdateMs);
    // Runs once straight away so the line has text before the first timeout, kUpdateMs later.
    UpdateRecommendation();
}

void NodeChoice::UpdateRecommendation() {
    const MeasurementControl& control = dialog_.Measurement();
    ReportListView* list = dialog_.ServerListView();
    const int items = list->GetItemCount();
    // An empty server list resets the rule, so a new measurement starts choosing without carrying
    // anything over from the last one.
    if (items == 0) rule_.Reset();  // a new measurement, or none yet
    // The idle text shows only when nothing runs and there are no rows. A stopped measurement that
    // still has rows keeps a recommendation, weighed at its stop time.
    if (!control.Running() && items == 0) {
        SetLineText(LoadResourceString(IDS_RECOMMEND_IDLE));
        list->SetMarkedItem(-1);
        return;
    }
    const LatencyHistory& history = control.History();
    // now counts milliseconds since the history's start. It freezes at StoppedAtMs once the
    // measurement stops, so the figures shown stop changing.
    const int64_t now =
        history.SinceStart(control.Running() ? control.NowMs() : control.StoppedAtMs());
    std::vector<NodeFigures> nodes;
    std::vector<int> itemOf;
    // Rows without an address are skipped. itemOf keeps the item number of each entry in nodes, so
    // the chosen node can be mapped back to its row.
    for (int item = 0; item < items; ++item) {
        const std::optional<platform::Ipv4Address> address =
            control.AddressOfRow(ListKind::Server, item);
        if (!address) continue;
        history.Read(*address, samples_);
        // Figures cover only the window of kSpanMs that ends at now; samples_ is refilled for each
        // node.
        nodes.push_back(FiguresOf(*address, samples_, now - NodeChoiceRule::kSpanMs, now));
        itemOf.push_back(item);
    }
    const std::optional<NodeFigures> chosen = rule_.Choose(nodes, now);
    if (!chosen) {
        list->SetMarkedItem(-1);
        // Seconds left before the rule may choose, rounded up. If now is 1500 ms short of
        // kFirstAfterMs, (1500 + 999) / 1000 gives 2. A result of 0 or less shows the "none" text
        // instead.
        const int64_t left = (NodeChoiceRule::kFirstAfterMs - now + 999) / 1000;
        SetLineText(left > 0 ? LoadResourceString(IDS_RECOMMEND_MEASURING).arg(left)
                             : LoadResourceString(IDS_RECOMMEND_NONE));
        return;
    }
    int item = -1;
    // The last matching entry wins. If the address is not found, item stays -1, which clears the
    // mark.
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].address == chosen->address) item = itemOf[i];
    }
    list->SetMarkedItem(item);
    // GetItemText takes a shown row, so the item number goes through RowOfItem, because the list
    // may be sorted.
    const QString label = list->GetItemText(list->RowOfItem(item), kLabelColumn);
    const QString average = Whole(chosen->averageMs);
    const QString loss = Q(FixedText(chosen->LossPercent(), 1));
    const QString jitter = Whole(chosen->jitterMs);
    // The span is the smaller of time since start and kSpanMs, so early on it reports the time
    // actually measured; the short sentence leaves the span out.
    SetLineText(
        LoadResourceString(IDS_RECOMMEND)
            .arg(label, average, loss, jitter, SpanText(std::min(now, NodeChoiceRule::kSpanMs))),
        LoadResourceString(IDS_RECOMMEND_SHORT).arg(label, average, loss, jitter));
}

void NodeChoice::SetLineText(const QString& full, const QString& shorter) {
    fullText_ = full;
    // Without a shorter text the full one serves as both, so FitLineText goes straight from the
    // full sentence to an elided one.
    shortText_ = shorter.isEmpty() ? full : shorter;
    FitLineText();
}

// The whole sentence where it fits; in a narrow window without the span, then cut short. The
// whole sentence stays in the tooltip and for screen readers.
void NodeChoice::FitLineText() {
    const QFontMetrics metrics = line_->fontMetrics();
    const int room = line_->contentsRect().width();
    QString shown = fullText_;
    if (metrics.horizontalAdvance(shown) > room) shown = shortText_;
    if (metrics.horizontalAdvance(shown) > room) {
        // Eliding in the middle keeps both the start and the end of the sentence visible.
        shown = metrics.elidedText(shown, Qt::ElideMiddle, room);
    }
    line_->setText(shown);
    // The tooltip stays empty when the whole sentence is shown, and carries it whenever the short
    // or elided form is shown.
    line_->setToolTip(shown == fullText_ ? QString() : fullText_);
    line_->setAccessibleName(fullText_);
}

void NodeChoice::ShowEmptyStates() {
    // The server count depends on the user type: type 1 counts ServerListB, and any other type
    // counts ServerListA. Both are checked against ServerFile().
    empty_[0].text = EmptyStateText(dialog_.ServerFile(), dialog_.UserType() == 1
                                                              ? dialog_.ServerListB().Count()
                                                              : dialog_.ServerListA().Count());
    empty_[1].text = EmptyStateText(dialog_.TelecomFile(), dialog_.TelecomList().Count());
    empty_[2].text = EmptyStateText(dialog_.NetcomFile(), dialog_.NetcomList().Count());
    for (EmptyState& state : empty_) ShowEmptyLabel(state);
}

// Linear search over the three states; a list that is not one of them gets an empty text.
QString NodeChoice::EmptyText(const ReportListView* list) const {
    for (const EmptyState& state : empty_) {
        if (state.list == list) return state.text;
    }
    return {};
}

QLabel* NodeChoice::EmptyLabel(const ReportListView* list) const {
    for (const EmptyState& state : empty_) {
        if (state.list == list) return state.label;
    }
    return nullptr;
}

void NodeChoice::ShowEmptyLabel(EmptyState& state) {
    // The label shows only when there is a reason text and the list has no rows. Once a row
    // arrives the label hides, even if the file state is unchanged.
    const bool show = !state.text.isEmpty() && state.list->GetItemCount() == 0;
    state.label->setText(state.text);
    // Screen readers reach the line through the list too.
    state.list->setAccessibleDescription(show ? state.text : QString());
    PlaceEmptyLabel(state);
    state.label->setVisible(show);
    // raise puts the label above its sibling widgets, so it is drawn over the list area.
    if (show) state.label->raise();
}

void NodeChoice::PlaceEmptyLabel(const EmptyState& state) {
    QWidget* viewport = state.list->viewport();
    // The label is a child of the dialog, so the viewport's top-left is mapped into dialog
    // coordinates. The label takes the viewport's size, which centres its text over the rows area.
    state.label->setGeometry(QRect(viewport->mapTo(&dialog_, QPoint(0, 0)), viewport->size()));
}

bool NodeChoice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == line_ && event->type() == QEvent::Resize) FitLineText();
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
        for (const EmptyState& state : empty_) {
            if (state.list == watched || state.list->viewport() == watched) PlaceEmptyLabel(state);
        }
    }
    // Hands every event on to the base filter, so nothing watched here is swallowed.
    return QObject::eventFilter(watched, event);
}
