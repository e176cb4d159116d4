/*
 * Keeps each control's template rectangle and kind; Apply rebuilds each geometry from these
 * templates, so repeated resizes never accumulate, and growth is clamped at zero, so smaller
 * windows keep template rectangles.
 */
#include "window_layout.h"

#include <QWidget>
#include <algorithm>

void WindowLayout::Add(QWidget* widget, const QRect& rect, Kind kind) {
    entries_.push_back({widget, rect, kind});
}

// Updates every entry holding this widget; an unknown widget changes nothing.
void WindowLayout::SetRect(QWidget* widget, const QRect& rect) {
    for (Entry& e : entries_) {
        if (e.widget == widget) e.rect = rect;
    }
}

QRect WindowLayout::RectOf(const QWidget* widget) const {
    for (const Entry& e : entries_) {
        if (e.widget == widget) return e.rect;
    }
    // Reached only when the widget was never added, giving an empty QRect.
    return {};
}

void WindowLayout::Apply(QSize size) const {
    const int dx = std::max(0, size.width() - base_.width());
    const int dy = std::max(0, size.height() - base_.height());

    // Lists from top to bottom, each with its share of the added height.
    std::vector<const Entry*> lists;
    for (const Entry& e : entries_) {
        if (e.kind == kList) lists.push_back(&e);
    }
    std::sort(lists.begin(), lists.end(),
              [](const Entry* a, const Entry* b) { return a->rect.top() < b->rect.top(); });
    std::vector<int> grow(lists.size(), 0);
    for (size_t i = 0; i < lists.size(); ++i) {
        // Equal shares, with the remainder going to the bottom list: dy=10 over three lists gives
        // 3, 3, 4.
        grow[i] = dy / static_cast<int>(lists.size());
        if (i + 1 == lists.size()) grow[i] += dy % static_cast<int>(lists.size());
    }

    for (const Entry& e : entries_) {
        int down = 0, taller = 0;
        for (size_t i = 0; i < lists.size(); ++i) {
            if (lists[i] == &e) {
                taller = grow[i];
            } else if (lists[i]->rect.bottom() < e.rect.top()) {
                down += grow[i];
            }
        }
        QRect r = e.rect.translated(0, down);
        if (e.kind == kList) r.setHeight(r.height() + taller);
        if (e.kind == kList || e.kind == kWideLine) {
            r.setWidth(r.width() + dx);
        } else if (e.rect.left() > base_.width() / 2) {
            r.translate(dx, 0);
        }
        e.widget->setGeometry(r);
    }
}
