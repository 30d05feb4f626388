#include "app/control_panel_window.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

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

namespace {

constexpr Qt::Alignment kLabelAlignment = Qt::AlignRight | Qt::AlignVCenter;

// The message line spans the client area below the controls, with a small margin.
QRect messageRect() {
    const int margin = pixels(60);
    return {margin, pixels(Program::kMessageTop), pixels(Program::kPanelClientWidth) - 2 * margin,
            pixels(Program::kPanelClientHeight - Program::kMessageTop)};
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

}  // namespace

ControlPanelWindow::ControlPanelWindow(Program& program) : program_(program) {
    setWindowTitle(QStringLiteral("Control"));
    setFont(panelFont(font()));

    for (int i = 0; i < kBoxCount; ++i) {
        const auto which = static_cast<Box>(i);
        auto* edit = new QLineEdit(QString::fromStdString(program_.boxText(which)), this);
        edit->setObjectName(QString::fromLatin1(Program::boxName(which)));
        edit->setGeometry(pixelRect(Program::boxLayout(which)));
        edit->setTextMargins(0, 0, 0, 0);
        // Each edit of the user runs the box's change handler; the program's own writes
        // come back through showText, which sets the text without a textEdited signal.
        connect(edit, &QLineEdit::textEdited, this,
                [this, which](const QString& text) { program_.typeText(which, text.toStdString()); });
        boxes_[i] = edit;
    }

    start_ = new QPushButton(QString::fromStdString(program_.caption(Caption::Command_Start)), this);
    end_ = new QPushButton(QString::fromStdString(program_.caption(Caption::Command_End)), this);
    lfio_ = new ClickableLabel(QString::fromStdString(program_.caption(Caption::LFIO)), this);
    const std::array<QWidget*, 3> captioned = {start_, end_, lfio_};
    for (Caption which : {Caption::Command_Start, Caption::Command_End, Caption::LFIO}) {
        QWidget* control = captioned[static_cast<int>(which)];
        control->setObjectName(QString::fromLatin1(Program::captionName(which)));
        control->setGeometry(pixelRect(Program::captionLayout(which)));
    }
    lfio_->setAlignment(kLabelAlignment);
    lfio_->setCursor(Qt::PointingHandCursor);
    lfio_->setToolTip(QStringLiteral("Save each picture as a bitmap file: click to switch"));
    connect(start_, &QPushButton::clicked, this, [this] { program_.Command_Start_Click(); });
    connect(end_, &QPushButton::clicked, this, [this] { program_.Command_End_Click(); });
    connect(lfio_, &ClickableLabel::clicked, this, [this] { program_.LFIO_Click(); });

    for (const Program::Label& label : Program::labels()) {
        auto* caption = new QLabel(QString::fromLatin1(label.caption), this);
        caption->setObjectName(QString::fromLatin1(label.name));
        caption->setGeometry(pixelRect(label.layout));
        caption->setAlignment(kLabelAlignment);
    }

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("message"));
    message_->setGeometry(messageRect());
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message_->setWordWrap(true);

    setFixedSize(pixels(Program::kPanelClientWidth), pixels(Program::kPanelClientHeight));
}

void ControlPanelWindow::applyGeometry(const WindowGeometry& geometry) {
    placeWindow(*this, geometry,
                {pixels(Program::kPanelClientWidth), pixels(Program::kPanelClientHeight)});
}

void ControlPanelWindow::showText(Box which) {
    QLineEdit* edit = box(which);
    const QString text = QString::fromStdString(program_.boxText(which));
    // The user's own edit is already there; setting it again would move the cursor.
    if (edit->text() != text) edit->setText(text);
}

void ControlPanelWindow::showCaption(Caption which) {
    const QString text = QString::fromStdString(program_.caption(which));
    if (which == Caption::Command_End) end_->setText(text);
    if (which == Caption::LFIO) lfio_->setText(text);
}

// The message wraps over the lines below the controls. Paths have no blanks to break
// at, so a break is allowed after every "/" too; the full text is also the tool tip.
void ControlPanelWindow::showMessage(const std::string& text) {
    const QString message = QString::fromStdString(text);
    message_->setToolTip(message);
    QString wrappable = message;
    wrappable.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    message_->setText(wrappable);
}

void ControlPanelWindow::closeEvent(QCloseEvent* event) { closeLikeEnd(program_, event); }

void ControlPanelWindow::changeEvent(QEvent* event) {
    noteWindowState(program_, Window::Form1, *this, event);
    QWidget::changeEvent(event);
}

}  // namespace quorvane
