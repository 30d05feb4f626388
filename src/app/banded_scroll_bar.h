#pragma once
// A scroll bar, and filled areas, painted in bands of a few rows. Qt hands the filling of
// many rows at once to helper threads it starts on demand and waits for them; when no
// thread can be started (its stack is address space, which a memory limit may leave none
// of) that wait never ends. A band of at most 32 rows is filled on the calling thread.

#include <QColor>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>

class QPainter;

namespace quorvane {

inline constexpr int kBandRows = 32;

class BandedScrollBar final : public QScrollBar {
    Q_OBJECT

public:
    explicit BandedScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QStyle::SubControl pressed_ = QStyle::SC_None;
};

// Fills `region` with `colour`, band by band.
void fillInBands(QPainter& painter, const QRegion& region, const QColor& colour);

}  // namespace quorvane
