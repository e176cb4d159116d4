#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <vector>

#include "measure/latency_history.h"
#include "measure/node_choice_rule.h"

class QLabel;
class ReportListView;
class SpeedTestDialog;
class WindowLayout;

// What helps a user choose a node, beside the specified lists: the lists sort by a header
// click and fit their columns to their width, a line under the server list names the node to
// use now (its row tinted), and a list whose host-list file gives no host says why inside it.
class NodeChoice : public QObject {
    Q_OBJECT

public:
    // How often the recommendation is weighed again.
    static constexpr int kUpdateMs = 1000;

    // Takes the line's height from the bottom of the server list in `layout`.
    NodeChoice(SpeedTestDialog& dialog, WindowLayout& layout);

    QLabel* RecommendationLine() const { return line_; }
    // The whole sentence, whatever the line's width lets it show.
    const QString& RecommendationText() const { return fullText_; }
    // Weighs the server nodes again and shows the outcome (also done every kUpdateMs).
    void UpdateRecommendation();

    // Reads the host-list files' states again and shows each list's empty-state line.
    void ShowEmptyStates();
    // The empty-state line of a list (empty when its file gave hosts) and its label.
    QString EmptyText(const ReportListView* list) const;
    QLabel* EmptyLabel(const ReportListView* list) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct EmptyState {
        ReportListView* list;
        QLabel* label;
        QString text;
    };
    void PlaceEmptyLabel(const EmptyState& state);
    void SetLineText(const QString& full, const QString& shorter = {});
    void FitLineText();
    void ShowEmptyLabel(EmptyState& state);

    SpeedTestDialog& dialog_;
    QLabel* line_ = nullptr;
    QString fullText_, shortText_;
    NodeChoiceRule rule_;
    QTimer timer_;
    std::vector<LatencyHistory::Sample> samples_;  // reused for every node
    std::array<EmptyState, 3> empty_{};
};
