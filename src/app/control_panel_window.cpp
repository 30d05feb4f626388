#include "app/control_panel_window.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QApplication>
#include <vector>

#include "app/accessibility.h"
#include "app/banded_scroll_bar.h"
#include "app/window_geometry.h"

namespace quorvane {

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

// A click is a press and a release of the left button on the label, as on a button.
void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click) emit clicked();
}

void ClickableLabel::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier) {
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat()) emit clicked();
}

void ClickableLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    QStylePainter painter(this);
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    frame.backgroundColor = palette().color(QPalette::Window);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
}

namespace {

constexpr Qt::Alignment kLabelAlignment = Qt::AlignRight | Qt::AlignVCenter;
// The room a line edit leaves on each side of its text inside its frame (Qt's own, fixed).
constexpr int kLineEditSideMargin = 2;

// The message line spans the client area below the controls, with a small margin.
QRect messageRect() {
    const int margin = pixels(60);
    return {margin, pixels(Program::kMessageTop), pixels(Program::kPanelClientWidth) - 2 * margin,
            pixels(Program::kPanelClientHeight - Program::kMessageTop)};
}

constexpr QChar kBreakChance(0x200B);  // zero width space: a line may break here

// The message as shown: a path has no blanks to break at, so a line may also break after
// every "/"; a run of characters without a chance to break that is wider than a whole
// line (a long directory or file name) is cut where the line is full. The cut is a line
// separator rather than one more chance to break, because text shaping may join letters
// across a zero width space (a ligature) and then never break there. The characters are
// otherwise the message's own.
QString wrappable(const QString& message, const QFontMetrics& metrics, int lineWidth) {
    QString shown;
    QString run;  // the characters since the last chance to break
    for (const QChar c : message) {
        if (!run.isEmpty() && !c.isLowSurrogate() && metrics.horizontalAdvance(run + c) > lineWidth) {
            shown += QChar(QChar::LineSeparator);
            run.clear();
        }
        shown += c;
        run += c;
        if (c.isSpace() || c == QLatin1Char('/')) {
            if (c == QLatin1Char('/')) shown += kBreakChance;
            run.clear();
        }
    }
    return shown;
}

// The controls were laid out for a small dialog font of 11 pixels. The font is made as
// much smaller as it takes for every caption to fit its label.
QFont panelFont(QFont font) {
    for (int size = 11;; --size) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        bool fits = true;
        for (const Program::Label& label : Program::labels())
            fits = fits && metrics.horizontalAdvance(QString::fromLatin1(label.caption)) <=
                               pixels(label.layout.width);
        if (fits || size <= 7) return font;
    }
}

// What each text box is for, in the order of the boxes.
constexpr std::array<const char*, kBoxCount> kBoxTips = {{
    "Picture number: the view the next render starts from. Typing the number of an earlier "
    "picture shows its centre and amplification",
    "Picture size in pixels, 1 to 16384: a size above 200 resizes the display at once, any "
    "other at the next render or press on the display",
    "Amplification of the next picture: the zoom into the point pressed on the display or, "
    "with no point pressed, around the centre below",
    "Highest iteration count of the last render (read only)",
    "Row the render is drawing (read only)",
    "Top left corner of the selection, across, as a fraction of the picture's width: set by "
    "a press on the display",
    "Top left corner of the selection, down, as a fraction of the picture's height: set by a "
    "press on the display",
    "Bottom right corner of the selection, across, as a fraction of the picture's width: set "
    "by a second press on the display",
    "Bottom right corner of the selection, down, as a fraction of the picture's height: set "
    "by a second press on the display",
    "Seconds the last render took (read only)",
    "x of the view's centre; with no point pressed, the next render zooms around it",
    "y of the view's centre; with no point pressed, the next render zooms around it",
    "Directory the picture files are written to, ending in /",
    "Start of each picture file's name; the picture's number, size, amplification and centre "
    "follow it",
}};

// A tool tip of a few lines: Qt breaks a rich text tip to a readable width, a plain one not.
QString wrappedTip(const char* text) {
    return QStringLiteral("<p>") + QString::fromUtf8(text).toHtmlEscaped() + QStringLiteral("</p>");
}

// The readouts show what a render wrote; the user does not type into them.
bool isReadout(Box box) { return box == Box::Tcountmax || box == Box::TY || box == Box::TTime; }

}  // namespace

ControlPanelWindow::ControlPanelWindow(Program& program) : program_(program) {
    setWindowTitle(QStringLiteral("Control"));
    setFont(panelFont(font()));
    makeScrollable();
    // The menu bar is the window's first row, in the window also where the desktop could
    // show it elsewhere, in the desktop's own font; the controls' page stands below it.
    menuBar_ = new QMenuBar;
    menuBar_->setObjectName(QStringLiteral("menuBar"));
    menuBar_->setNativeMenuBar(false);
    menuBar_->setFont(QApplication::font());
    layout()->setMenuBar(menuBar_);

    for (int i = 0; i < kBoxCount; ++i) {
        const auto which = static_cast<Box>(i);
        auto* edit = new QLineEdit(QString::fromStdString(program_.boxText(which)), page_);
        edit->setObjectName(QString::fromLatin1(Program::boxName(which)));
        edit->setGeometry(pixelRect(Program::boxLayout(which)));
        edit->setTextMargins(0, 0, 0, 0);
        // Each edit of the user runs the box's change handler; the program's own writes
        // come back through showText, which sets the text without a textEdited signal.
        connect(edit, &QLineEdit::textEdited, this,
                [this, which](const QString& text) { program_.typeText(which, text.toStdString()); });
        // Return in any box starts a render, as Start does.
        connect(edit, &QLineEdit::returnPressed, this, [this] { program_.Command_Start_Click(); });
        edit->setToolTip(wrappedTip(kBoxTips[i]));
        if (isReadout(which)) {
            edit->setReadOnly(true);
            edit->setFocusPolicy(Qt::ClickFocus);  // out of the tab order, still copyable
        }
        boxes_[i] = edit;
    }

    start_ = new QPushButton(QString::fromStdString(program_.caption(Caption::Command_Start)), page_);
    end_ = new QPushButton(QString::fromStdString(program_.caption(Caption::Command_End)), page_);
    lfio_ = new ClickableLabel(QString::fromStdString(program_.caption(Caption::LFIO)), page_);
    ldeep_ = new ClickableLabel(QString::fromStdString(program_.caption(Caption::LDeep)), page_);
    const std::array<QWidget*, 4> captioned = {start_, end_, lfio_, ldeep_};
    for (Caption which :
         {Caption::Command_Start, Caption::Command_End, Caption::LFIO, Caption::LDeep}) {
        QWidget* control = captioned[static_cast<int>(which)];
        control->setObjectName(QString::fromLatin1(Program::captionName(which)));
        control->setGeometry(pixelRect(Program::captionLayout(which)));
    }
    for (ClickableLabel* label : {lfio_, ldeep_}) {
        label->setAlignment(kLabelAlignment);
        label->setCursor(Qt::PointingHandCursor);
        label->setFocusPolicy(Qt::StrongFocus);
    }
    lfio_->setToolTip(wrappedTip("Save each picture as a bitmap file (Yes) or not (No): click or "
                                 "press Space to switch"));
    ldeep_->setToolTip(wrappedTip("Draw in double precision (Double) or at any depth in arbitrary "
                                  "precision (Deep): click or press Space to switch"));
    start_->setToolTip(wrappedTip("Render the next picture (Return in any box does the same)"));
    end_->setToolTip(wrappedTip("End the program (Ctrl+Q). While a render started here runs it reads "
                                "Stop and stops the render after its row (Escape stops any render)"));
    connect(start_, &QPushButton::clicked, this, [this] { program_.Command_Start_Click(); });
    connect(end_, &QPushButton::clicked, this, [this] { program_.Command_End_Click(); });
    connect(lfio_, &ClickableLabel::clicked, this, [this] { program_.LFIO_Click(); });
    connect(ldeep_, &ClickableLabel::clicked, this, [this] { program_.LDeep_Click(); });
    setTabOrderByRows();

    for (const Program::Label& label : Program::labels()) {
        auto* caption = new QLabel(QString::fromLatin1(label.caption), page_);
        caption->setObjectName(QString::fromLatin1(label.name));
        caption->setGeometry(pixelRect(label.layout));
        caption->setAlignment(kLabelAlignment);
    }

    // The message line wraps over the room below the controls; a message longer than that
    // room scrolls in it, so the whole of it can always be read.
    messageArea_ = new QScrollArea(page_);
    messageArea_->setObjectName(QStringLiteral("messageArea"));
    messageArea_->setGeometry(messageRect());
    messageArea_->setFrameShape(QFrame::NoFrame);
    messageArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    messageArea_->setWidgetResizable(true);
    messageArea_->viewport()->setAutoFillBackground(false);  // on the panel's own background
    messageArea_->setFocusPolicy(Qt::NoFocus);  // read, not typed into: out of the tab order
    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("message"));
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message_->setWordWrap(true);
    messageArea_->setWidget(message_);

    showLongTextsWhole();
    installSwitchAccessibility();
    nameControlsForAssistiveTools(*this);
    placeMenuBar();
}

void ControlPanelWindow::placeMenuBar() {
    setFixedSize(designedClient() + QSize(0, menuBar_->sizeHint().height()));
}

QSize ControlPanelWindow::designedClient() {
    return {pixels(Program::kPanelClientWidth), pixels(Program::kPanelClientHeight)};
}

// The controls stand on a page of the designed size, at their places on it; the window
// shows the page whole where the screen has room for it, else as much as fits, and scrolls
// over the rest, so that every control can be reached on any screen.
void ControlPanelWindow::makeScrollable() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    scroller_ = new QScrollArea;
    scroller_->setObjectName(QStringLiteral("panelArea"));
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setHorizontalScrollBar(new BandedScrollBar(Qt::Horizontal));
    scroller_->setVerticalScrollBar(new BandedScrollBar(Qt::Vertical));
    scroller_->setFocusPolicy(Qt::NoFocus);
    page_ = new QWidget;
    page_->setObjectName(QStringLiteral("controls"));
    page_->setFixedSize(designedClient());
    scroller_->setWidget(page_);
    layout->addWidget(scroller_);
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, &ControlPanelWindow::keepInView);
}

// Closing the window as QWidget's destructor does moves the focus, after this window's
// own part is gone: keepInView must not hear of it then.
ControlPanelWindow::~ControlPanelWindow() { disconnect(focusWatch_); }

// A control that takes the focus is scrolled into view, as Tab goes through them.
void ControlPanelWindow::keepInView(QWidget* /*old*/, QWidget* now) {
    if (now && page_->isAncestorOf(now)) scroller_->ensureWidgetVisible(now, 4, 4);
}

// Tab goes through the controls row by row, as they stand, the readouts left out.
void ControlPanelWindow::setTabOrderByRows() {
    std::vector<QWidget*> order = {start_, end_};
    for (int i = 0; i < kBoxCount; ++i) {
        const auto which = static_cast<Box>(i);
        if (which == Box::Tdirname) order.push_back(lfio_);
        if (!isReadout(which)) order.push_back(box(which));
    }
    order.push_back(ldeep_);
    for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void ControlPanelWindow::applyGeometry(const WindowGeometry& geometry) {
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller_);
    // Room above the page for a menu bar of the window's layout.
    const QWidget* menu = layout()->menuBar();
    const QSize besides(0, menu ? menu->sizeHint().height() : 0);
    const QSize room = clientRoom(*this, placement_) - besides;
    placeWindow(*this, geometry, fittedClient(designedClient(), room, bar) + besides, placement_);
    // Placed again when the window turns out to stand in a frame it was not fitted for.
    if (tookNewFrame(*this, placement_)) applyGeometry(geometry);
}

void ControlPanelWindow::showText(Box which) {
    QLineEdit* edit = box(which);
    const QString text = QString::fromStdString(program_.boxText(which));
    // The user's own edit is already there; setting it again would move the cursor.
    if (edit->text() == text) return;
    edit->setText(text);
    // A text longer than the box shows its beginning (a centre's leading digits), not its end.
    edit->setCursorPosition(0);
}

// A box whose text is wider than it can show has its whole text as its tool tip; any other
// says what the box is for.
void ControlPanelWindow::showLongTextsWhole() {
    for (int i = 0; i < kBoxCount; ++i) {
        QLineEdit* edit = boxes_[i];
        const QString description = edit->toolTip();
        const auto fit = [edit, description] {
            const int room = edit->contentsRect().width() - 2 * kLineEditSideMargin;
            const bool cut = edit->fontMetrics().horizontalAdvance(edit->text()) > room;
            edit->setToolTip(cut ? edit->text() : description);
        };
        connect(edit, &QLineEdit::textChanged, this, fit);
        // Typed and left, a long text shows its beginning again, as the program's own do.
        connect(edit, &QLineEdit::editingFinished, this, [edit] {
            if (!edit->hasFocus()) edit->setCursorPosition(0);
        });
        fit();
    }
}

void ControlPanelWindow::showCaption(Caption which) {
    const QString text = QString::fromStdString(program_.caption(which));
    if (which == Caption::Command_End) end_->setText(text);
    if (which == Caption::LFIO) lfio_->setText(text);
    if (which == Caption::LDeep) ldeep_->setText(text);
}

// The full text is also the label's tool tip. The lines are broken for the width left
// beside the scroll bar, so that they stay the same whether or not it is needed.
void ControlPanelWindow::showMessage(const std::string& text) {
    const QString message = QString::fromStdString(text);
    message_->setToolTip(message);
    const int lineWidth = messageArea_->width() -
                          messageArea_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                             messageArea_->verticalScrollBar()) -
                          2 * message_->margin();
    message_->setText(wrappable(message, message_->fontMetrics(), lineWidth));
    messageArea_->verticalScrollBar()->setValue(0);
}

void ControlPanelWindow::addMessage(const std::string& text) {
    const std::string shown = message_->toolTip().toStdString();
    showMessage(shown.empty() ? text : shown + "\n" + text);
}

void ControlPanelWindow::closeEvent(QCloseEvent* event) { closeLikeEnd(program_, event); }

void ControlPanelWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Handled once the move's own event is done, not inside it.
    QTimer::singleShot(0, this, [this] {
        if (tookNewFrame(*this, placement_))
            applyGeometry(program_.window(Window::Form1));
        else
            keepPlacement(*this, placement_);
    });
}

void ControlPanelWindow::changeEvent(QEvent* event) {
    noteWindowState(program_, Window::Form1, *this, event);
    QWidget::changeEvent(event);
}

}  // namespace quorvane
