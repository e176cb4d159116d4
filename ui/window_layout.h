#pragma once
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

// Places the window's controls for a window larger than its template: the lists share the
// added height (controls below a list move down by what the lists above them grew), the lists
// and the lines under them take the added width, and controls in the right half keep their
// distance to the right edge. At the template's size every control keeps its rectangle.
class WindowLayout {
public:
    enum Kind {
        kFixed,     // keeps its size; moves with the lists above it
        kList,      // grows in both directions
        kWideLine,  // grows in width only
    };

    explicit WindowLayout(QSize templateSize) : base_(templateSize) {}
    QSize TemplateSize() const { return base_; }

    // `rect` is the control's rectangle at the template's size.
    void Add(QWidget* widget, const QRect& rect, Kind kind);
    // Changes the template rectangle of a control added before.
    void SetRect(QWidget* widget, const QRect& rect);
    QRect RectOf(const QWidget* widget) const;

    // Sets every control's geometry for a window of `size`.
    void Apply(QSize size) const;

private:
    struct Entry {
        QWidget* widget;
        QRect rect;
        Kind kind;
    };
    QSize base_;
    std::vector<Entry> entries_;
};
