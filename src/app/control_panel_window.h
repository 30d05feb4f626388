#pragma once
// The control panel `Form1`: every control of the program's layout table at its place,
// each wired to its handler, and a message line below them.

#include <QLabel>
#include <QWidget>
#include <array>

#include "app/window_geometry.h"
#include "ui/program.h"

class QLineEdit;
class QMenuBar;
class QPushButton;
class QScrollArea;

namespace quorvane {

// A label that is clicked like a button: the file switch LFIO and the precision switch
// LDeep.
class ClickableLabel final : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // It takes the focus like a button: Space clicks it, and the focus shows as a frame.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool pressed_ = false;
};

class ControlPanelWindow final : public QWidget {
    Q_OBJECT

public:
    explicit ControlPanelWindow(Program& program);
    ~ControlPanelWindow() override;

    // Show what the program has set.
    void applyGeometry(const WindowGeometry& geometry);
    void showText(Box box);
    void showCaption(Caption caption);
    void showMessage(const std::string& text);
    // Show one more message on a line of its own below the one shown.
    void addMessage(const std::string& text);

    QLineEdit* box(Box box) const { return boxes_[static_cast<int>(box)]; }
    QPushButton* startButton() const { return start_; }
    QPushButton* endButton() const { return end_; }
    ClickableLabel* fileSwitch() const { return lfio_; }
    ClickableLabel* precisionSwitch() const { return ldeep_; }
    QLabel* messageLine() const { return message_; }
    // The room below the controls in which the message line wraps and, when longer, scrolls.
    QScrollArea* messageArea() const { return messageArea_; }
    // The area the controls' page scrolls in when the screen is too small for all of it.
    QScrollArea* controlsArea() const { return scroller_; }
    // The menu bar, the window's first row, above the controls' page.
    QMenuBar* menuBar() const { return menuBar_; }
    QWidget* controls() const { return page_; }
    // Takes the window's size again once the menus are filled in.
    void placeMenuBar();
    // The client size the controls and the message line were laid out for, in pixels.
    static QSize designedClient();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setTabOrderByRows();
    void makeScrollable();
    void showLongTextsWhole();
    void keepInView(QWidget* old, QWidget* now);

    Program& program_;
    QMenuBar* menuBar_ = nullptr;
    QScrollArea* scroller_ = nullptr;
    QWidget* page_ = nullptr;
    std::array<QLineEdit*, kBoxCount> boxes_{};
    QPushButton* start_ = nullptr;
    QPushButton* end_ = nullptr;
    ClickableLabel* lfio_ = nullptr;
    ClickableLabel* ldeep_ = nullptr;
    QScrollArea* messageArea_ = nullptr;
    QLabel* message_ = nullptr;
    Placement placement_;
    QMetaObject::Connection focusWatch_;  // the application's focus changes, to keepInView
};

}  // namespace quorvane
