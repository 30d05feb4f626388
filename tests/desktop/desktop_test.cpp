// The desktop windows driven through their widgets, as a user drives them: the start-up
// view, presses, typing, Start, Stop, End and closing. What they draw and show is compared
// with what the headless program does for the same actions.
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QtMath>
#include <QSignalSpy>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

#include "app/control_panel_window.h"
#include "app/display_window_widget.h"
#include "app/ending_signals.h"
#include "app/qt_platform.h"
#include "app/window_geometry.h"
#include "batch/runner.h"
#include "batch/script.h"
#include "engine/text_forms.h"
#include "ui/default_directory.h"
#include "desktop_driver.h"

using namespace quorvane;
using namespace quorvane::testing;

Q_DECLARE_METATYPE(Box)

namespace {

constexpr std::array<Box, 4> kSelection = {Box::Txp1, Box::Typ1, Box::Txp2, Box::Typ2};

// A point of the set, to about 1e-43: deep views about it vary at every depth.
constexpr const char* kInletX = "-0.674142096889396861399387601038445061109868977304660590079605";
constexpr const char* kInletY = "0.176126776477694977771993022712007711168747243120567710766267";

}  // namespace

class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void startUpShowsTheLoadedPanelBesideTheDisplay();
    void pressesFillTheSelectionBoxes();
    void startDrawsWhatTheHeadlessProgramDraws();
    void stopEndsTheRenderAfterItsRow();
    void doubleClickRendersAndLeavesEndAsItIs();
    void aTypedSizeResizesTheDisplay_data();
    void aTypedSizeResizesTheDisplay();
    void aWindowIsKeptWithinTheAvailableArea_data();
    void aWindowIsKeptWithinTheAvailableArea();
    void bothWindowsStayOnTheScreenAfterAResize_data();
    void bothWindowsStayOnTheScreenAfterAResize();
    void aSizeTypedDuringAResizeWins();
    void aLargePictureScrollsToItsFarCorner();
    void everyPanelControlCanBeReached();
    void thePictureIsDrawnOnDevicePixels();
    void aSizeAppliedReplacesARefusal();
    void aLongMessageIsShownWhole();
    void everythingARenderSaysIsShown();
    void returnInABoxStarts_data();
    void returnInABoxStarts();
    void escapeStopsARunningRender_data();
    void escapeStopsARunningRender();
    void tabGoesRowByRowAndSpaceSwitchesTheFile();
    void deepZoomsDrawWhatTheHeadlessProgramDraws();
    void deepRowsShowAsTheyAreCounted();
    void endAndClosingEndTheProgram_data();
    void endAndClosingEndTheProgram();
    void signalsEndTheProgramAsEndDoes_data();
    void signalsEndTheProgramAsEndDoes();
};

void DesktopTest::startUpShowsTheLoadedPanelBesideTheDisplay() {
    Desktop desktop;
    ControlPanelWindow& panel = desktop.panel();
    const std::vector<std::pair<Box, QString>> texts = {
        {Box::Tpicture, "1"},   {Box::Tsize, "500"},     {Box::TAmpl, " 1"},
        {Box::Tcountmax, "0"},  {Box::TY, "0"},          {Box::Txp1, " 0"},
        {Box::Typ1, " 0"},      {Box::Txp2, " 1"},       {Box::Typ2, " 1"},
        {Box::TTime, "0"},      {Box::Txcenter, "-0.5"}, {Box::Tycenter, " 0"},
        {Box::Tflname, "Quorvane"},
        {Box::Tdirname, QString::fromStdString(defaultPictureDirectory())}};
    for (const auto& [box, text] : texts) QCOMPARE(desktop.text(box), text);
    QCOMPARE(panel.startButton()->text(), "Start");
    QCOMPARE(panel.endButton()->text(), "End");
    QCOMPARE(panel.fileSwitch()->text(), "No");

    // The display's whole client area is the 500 x 500 picture at the top-left corner;
    // the panel stands at its outer width, 7620 twips.
    DisplayWindowWidget& display = desktop.display();
    QCOMPARE(display.windowTitle(), "Display");
    QVERIFY(display.isVisible());
    QCOMPARE(display.pos(), QPoint(0, 0));
    QCOMPARE(display.size(), QSize(500, 500));
    QCOMPARE(display.rect(), display.contentsRect());
    QCOMPARE(panel.windowTitle(), "Control");
    QVERIFY(panel.isVisible());
    QCOMPARE(panel.pos(), QPoint(508, 0));

    // Every control at its place in pixels, the captions right-aligned, all of them
    // inside the panel above the message line.
    QCOMPARE(panel.startButton()->geometry(), QRect(8, 8, 81, 33));
    std::vector<std::pair<QWidget*, ControlLayout>> placed;
    for (int i = 0; i < kBoxCount; ++i)
        placed.emplace_back(panel.box(static_cast<Box>(i)), Program::boxLayout(static_cast<Box>(i)));
    placed.emplace_back(panel.startButton(), Program::captionLayout(Caption::Command_Start));
    placed.emplace_back(panel.endButton(), Program::captionLayout(Caption::Command_End));
    placed.emplace_back(panel.fileSwitch(), Program::captionLayout(Caption::LFIO));
    placed.emplace_back(panel.precisionSwitch(), Program::captionLayout(Caption::LDeep));
    // The precision switch is the lowest control, below the file controls.
    QVERIFY(panel.precisionSwitch()->geometry().top() > panel.box(Box::Tflname)->geometry().bottom());
    QCOMPARE(panel.precisionSwitch()->text(), "Double");
    for (const Program::Label& label : Program::labels()) {
        auto* shown = panel.findChild<QLabel*>(label.name);
        QVERIFY2(shown, label.name);
        QCOMPARE(shown->text(), label.caption);
        QVERIFY(shown->alignment() & Qt::AlignRight);
        placed.emplace_back(shown, label.layout);
    }
    const QRect aboveMessage(0, 0, panel.width(), panel.messageArea()->geometry().top());
    for (const auto& [widget, layout] : placed) {
        const QRect expected(qRound(layout.left / 15), qRound(layout.top / 15),
                             qRound(layout.width / 15), qRound(layout.height / 15));
        QCOMPARE(widget->geometry(), expected);
        QVERIFY2(aboveMessage.contains(widget->geometry()), layout.name);
        QVERIFY(widget->isVisibleTo(&panel));
    }
    QVERIFY(panel.rect().contains(panel.messageArea()->geometry()));
}

void DesktopTest::pressesFillTheSelectionBoxes() {
    Desktop desktop;
    auto selection = [&] {
        QStringList texts;
        for (Box box : kSelection) texts << desktop.text(box);
        return texts;
    };
    desktop.press({125, 250});
    QCOMPARE(selection(), QStringList({" 0.25", " 0.5", " 1", " 1"}));
    // Any button records a point; the corners are put in order.
    desktop.press({375, 100}, Qt::RightButton);
    QCOMPARE(selection(), QStringList({" 0.25", " 0.2", " 0.75", " 0.5"}));
    // A third press records nothing but shows the stored values over a typed one.
    desktop.type(Box::Txp1, "0.9");
    QCOMPARE(desktop.text(Box::Txp1), "0.9");
    desktop.press({10, 10}, Qt::MiddleButton);
    QCOMPARE(selection(), QStringList({" 0.25", " 0.2", " 0.75", " 0.5"}));
}

void DesktopTest::startDrawsWhatTheHeadlessProgramDraws() {
    Desktop desktop;
    desktop.type(Box::Tsize, "240");
    desktop.press({60, 120});
    desktop.type(Box::TAmpl, "4");
    desktop.click(desktop.panel().startButton());
    QCOMPARE(desktop.rows.count(), 240);
    expectSameAsHeadless(desktop,
                         "type Tsize 240\npress 60 120\ntype TAmpl 4\nclick Command_Start\n");
    QCOMPARE(blackRows(desktop.platform.program().surface()), 0);
    // The window paints exactly the surface's pixels.
    const Surface& surface = desktop.platform.program().surface();
    const QImage painted =
        desktop.display().grab().toImage().convertToFormat(QImage::Format_RGBX8888);
    QCOMPARE(painted.size(), QSize(240, 240));
    for (int y = 0; y < 240; ++y)
        QVERIFY(std::memcmp(painted.constScanLine(y), surface.pixels() + y * 240, 240 * 4) == 0);

    // A second picture from a two-point selection, then the first one recalled by number.
    desktop.press({30, 40});
    desktop.press({200, 90});
    desktop.click(desktop.panel().startButton());
    desktop.type(Box::Tpicture, "1");
    desktop.click(desktop.panel().startButton());
    expectSameAsHeadless(desktop,
                         "type Tsize 240\npress 60 120\ntype TAmpl 4\nclick Command_Start\n"
                         "press 30 40\npress 200 90\nclick Command_Start\n"
                         "type Tpicture 1\nclick Command_Start\n");
}

void DesktopTest::stopEndsTheRenderAfterItsRow() {
    Desktop desktop;
    desktop.type(Box::Tsize, "220");
    QPushButton* end = desktop.panel().endButton();
    QString captionDuringRender;
    desktop.duringRender(1, [&] {
        captionDuringRender = end->text();
        end->click();
    });
    desktop.click(desktop.panel().startButton());
    QCOMPARE(captionDuringRender, "Stop");
    QCOMPARE(desktop.rows.count(), 2);  // the row during whose pump Stop came is finished
    QCOMPARE(end->text(), "End");
    QCOMPARE(blackRows(desktop.platform.program().surface()), 220 - 2);
    QCOMPARE(desktop.panel().messageLine()->toolTip(), "Render stopped after 2 of 220 rows.");
    QVERIFY(desktop.ended.isEmpty());
    expectSameAsHeadless(desktop,
                         "type Tsize 220\nduring 1 click Command_End\nclick Command_Start\n");
}

void DesktopTest::doubleClickRendersAndLeavesEndAsItIs() {
    Desktop desktop;
    desktop.type(Box::Tsize, "210");
    QString captionDuringRender;
    desktop.duringRender(1, [&] { captionDuringRender = desktop.panel().endButton()->text(); });
    desktop.doubleClick({105, 50});
    QCOMPARE(captionDuringRender, "End");
    QCOMPARE(desktop.rows.count(), 210);
    expectSameAsHeadless(desktop, "type Tsize 210\ndblclick 105 50\n");
}

void DesktopTest::aTypedSizeResizesTheDisplay_data() {
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("sideAtOnce");
    QTest::addColumn<int>("sideAfterPress");
    QTest::addColumn<bool>("refused");
    QTest::newRow("above 200: at once") << "201" << 201 << 201 << false;
    QTest::newRow("200: at the next press") << "200" << 500 << 200 << false;
    QTest::newRow("negative: refused at the press") << "-300" << 500 << 500 << true;
}

void DesktopTest::aTypedSizeResizesTheDisplay() {
    QFETCH(QString, size);
    QFETCH(int, sideAtOnce);
    QFETCH(int, sideAfterPress);
    QFETCH(bool, refused);
    Desktop desktop;
    DisplayWindowWidget& display = desktop.display();
    desktop.type(Box::Tsize, size);
    QCOMPARE(display.size(), QSize(sideAtOnce, sideAtOnce));
    QCOMPARE(desktop.panel().pos(), QPoint(8 + sideAtOnce, 0));
    QVERIFY(display.isVisible());

    desktop.press({10, 10});
    QCOMPARE(display.size(), QSize(sideAfterPress, sideAfterPress));
    QCOMPARE(desktop.platform.program().surface().width(), sideAfterPress);
    QVERIFY(display.isVisible());
    const QLabel* message = desktop.panel().messageLine();
    QCOMPARE(message->toolTip().contains("Size " + size + " refused"), refused);
    QCOMPARE(message->text().isEmpty(), !refused);
}

void DesktopTest::aWindowIsKeptWithinTheAvailableArea_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("wanted");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("kept");
    const QRect screen(0, 0, 1280, 1024);
    const QRect belowABar(0, 30, 1280, 994);
    QTest::newRow("inside") << screen << QPoint(508, 0) << QSize(203, 428) << QPoint(508, 0);
    QTest::newRow("beyond the right edge") << screen << QPoint(10007, 0) << QSize(203, 428) << QPoint(1077, 0);
    QTest::newRow("beyond the bottom edge") << screen << QPoint(0, 900) << QSize(203, 428) << QPoint(0, 596);
    QTest::newRow("above the area") << belowABar << QPoint(0, 0) << QSize(508, 534) << QPoint(0, 30);
    QTest::newRow("larger than the area") << belowABar << QPoint(0, 0) << QSize(10007, 10033) << QPoint(0, 30);
    QTest::newRow("left of the area") << QRect(100, 0, 800, 600) << QPoint(-50, 0) << QSize(10, 10) << QPoint(100, 0);
}

void DesktopTest::aWindowIsKeptWithinTheAvailableArea() {
    QFETCH(QRect, available);
    QFETCH(QPoint, wanted);
    QFETCH(QSize, frame);
    QFETCH(QPoint, kept);
    QCOMPARE(keptWithin(available, wanted, frame), kept);
}

void DesktopTest::bothWindowsStayOnTheScreenAfterAResize_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("the panel fits beside the display") << 300;
    QTest::newRow("the default size") << 500;
    QTest::newRow("it does not") << 650;
    QTest::newRow("the display is larger than the screen") << 999;
}

// The display stands at the top-left corner of the available area and keeps its size; the
// panel beside it where it fits, else at the area's right edge. The program's own window
// state stays as the size gives it.
void DesktopTest::bothWindowsStayOnTheScreenAfterAResize() {
    QFETCH(int, size);
    Desktop desktop;
    desktop.type(Box::Tsize, QString::number(size));
    ControlPanelWindow& panel = desktop.panel();
    DisplayWindowWidget& display = desktop.display();
    const QRect available = display.screen()->availableGeometry();
    QCOMPARE(display.pos(), available.topLeft());
    // One picture pixel on one device pixel; a picture larger than the screen is shown in a
    // window as large as fits.
    const qreal ratio = display.devicePixelRatioF();
    const int side = qCeil(size / ratio);
    QCOMPARE(display.pictureSize(), QSize(side, side));
    if (side <= available.height()) QCOMPARE(display.size(), QSize(side, side));
    QVERIFY(available.contains(display.frameGeometry()));
    QVERIFY(available.contains(panel.frameGeometry()));
    // The display's outer width, frame allowance included, in the screen's own pixels.
    const int beside = qRound((8 + size) / ratio);
    if (beside + panel.frameGeometry().width() <= available.right() + 1)
        QCOMPARE(panel.pos(), QPoint(beside, available.top()));
    else
        QCOMPARE(panel.frameGeometry().topRight(), available.topRight());
    QCOMPARE(desktop.platform.program().window(Window::Form1).Left, 120 + 15 * size);
    QCOMPARE(desktop.platform.program().window(Window::Form2).Width, 120 + 15 * size);
}

// A key typed while the display is hidden for the resize of the key before it: its size is
// applied inside that resize, while the window system still reports the earlier one.
void DesktopTest::aSizeTypedDuringAResizeWins() {
    Desktop desktop;
    DisplayWindowWidget& display = desktop.display();
    desktop.type(Box::Tsize, "21");
    QLineEdit* size = desktop.panel().box(Box::Tsize);
    for (Qt::Key key : {Qt::Key_0, Qt::Key_5}) {
        const QString text(QChar(static_cast<char>(key)));
        QCoreApplication::postEvent(size, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        QCoreApplication::postEvent(size, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    }
    QTest::qWait(50);
    QCOMPARE(desktop.text(Box::Tsize), "2105");
    QCOMPARE(desktop.platform.program().surface().width(), 2105);
    QCOMPARE(display.pictureSize(), QSize(2105, 2105));
    QCOMPARE(display.windowHandle()->geometry().size(), display.size());
    QVERIFY(display.isVisible());
}

// A picture larger than the screen is shown in a window as large as fits, which scrolls to
// the picture's far corner; a press there records that corner's pixel, as the headless
// program records a press at it.
void DesktopTest::aLargePictureScrollsToItsFarCorner() {
    Desktop desktop;
    DisplayWindowWidget& display = desktop.display();
    desktop.type(Box::Tsize, "4000");
    const QRect available = display.screen()->availableGeometry();
    QVERIFY(available.contains(display.frameGeometry()));
    QVERIFY(display.size().width() < display.pictureSize().width());
    // The panel stands beside the scrolled display, not over it.
    QVERIFY(!desktop.panel().frameGeometry().intersects(display.frameGeometry()));
    QScrollBar* across = display.horizontalScrollBar();
    QScrollBar* down = display.verticalScrollBar();
    QVERIFY(across->isVisible() && down->isVisible());
    across->setValue(across->maximum());
    down->setValue(down->maximum());
    const QWidget* shown = display.viewport();
    QCOMPARE(across->maximum() + shown->width(), display.pictureSize().width());
    const QPoint corner(shown->width() - 1, shown->height() - 1);
    QTest::mousePress(display.windowHandle(), Qt::LeftButton, {}, shown->mapTo(&display, corner));
    QTest::mouseRelease(display.windowHandle(), Qt::LeftButton, {}, shown->mapTo(&display, corner));
    const qreal ratio = display.devicePixelRatioF();
    const int x = qRound((across->maximum() + corner.x()) * ratio);
    const int y = qRound((down->maximum() + corner.y()) * ratio);
    QVERIFY(x >= 3998 && y >= 3998);
    Headless headless("type Tsize 4000\npress " + std::to_string(x) + " " + std::to_string(y) + "\n");
    for (Box box : kSelection) QCOMPARE(desktop.text(box).toStdString(), headless.program().boxText(box));
    // A size that fits again is shown whole, with no scroll bar left over.
    desktop.type(Box::Tsize, "1000");
    desktop.type(Box::Tsize, "700");
    QCOMPARE(display.size(), display.pictureSize());
    QVERIFY(!across->isVisible() && !down->isVisible());
    QCOMPARE(display.viewport()->size(), display.pictureSize());
}

// The control panel stays within the screen; where the screen is too small for it, its
// controls scroll, and each of them, and the message line, can be brought into view: by
// the focus for those that take it, by the scroll bars for the rest.
void DesktopTest::everyPanelControlCanBeReached() {
    Desktop desktop;
    ControlPanelWindow& panel = desktop.panel();
    const QRect available = panel.screen()->availableGeometry();
    QVERIFY(available.contains(panel.frameGeometry()));
    panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    std::vector<QWidget*> controls = {panel.startButton(), panel.endButton(), panel.fileSwitch(),
                                      panel.precisionSwitch(), panel.messageArea()};
    for (int i = 0; i < kBoxCount; ++i) controls.push_back(panel.box(static_cast<Box>(i)));
    QScrollArea* area = panel.controlsArea();
    for (QWidget* control : controls) {
        if (control->focusPolicy() & Qt::TabFocus)
            control->setFocus();
        else
            area->ensureWidgetVisible(control);
        const QRect inView(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
        QVERIFY2(area->viewport()->rect().contains(inView), qPrintable(control->objectName()));
        QVERIFY2(available.contains(QRect(control->mapToGlobal(QPoint(0, 0)), control->size())),
                 qPrintable(control->objectName()));
    }
}

// Each picture pixel is shown on one device pixel, at any screen density: the display's
// image, in device pixels, is the surface's pixels themselves.
void DesktopTest::thePictureIsDrawnOnDevicePixels() {
    Desktop desktop;
    desktop.type(Box::Tsize, "60");
    desktop.click(desktop.panel().startButton());
    const Surface& surface = desktop.platform.program().surface();
    const QImage painted =
        desktop.display().viewport()->grab().toImage().convertToFormat(QImage::Format_RGBX8888);
    QVERIFY(painted.width() >= 60 && painted.height() >= 60);
    for (int y = 0; y < 60; ++y)
        QVERIFY2(std::memcmp(painted.constScanLine(y), surface.pixels() + y * 60, 60 * 4) == 0,
                 qPrintable(QString("row %1").arg(y)));
    // A press maps from the window's pixels to the picture's.
    const qreal ratio = desktop.display().devicePixelRatioF();
    desktop.press({15, 10});
    QCOMPARE(desktop.text(Box::Txp1).toStdString(), signedText(15 * ratio / 60));
}

void DesktopTest::aSizeAppliedReplacesARefusal() {
    Desktop desktop;
    const QLabel* message = desktop.panel().messageLine();
    desktop.type(Box::Tsize, "20000");
    QVERIFY(message->toolTip().startsWith("Size 20000 refused"));
    QVERIFY(message->toolTip().contains("keeps 2000 x 2000"));
    // Back to the size the display has: the refusal no longer applies.
    QTest::keyClick(desktop.panel().box(Box::Tsize), Qt::Key_Backspace);
    QCOMPARE(message->text(), "");
    QCOMPARE(desktop.display().pictureSize(), QSize(2000, 2000));

    desktop.type(Box::Tsize, "0");
    desktop.press({10, 10});
    QVERIFY(message->toolTip().startsWith("Size 0 refused"));
    desktop.type(Box::Tsize, "250");
    QCOMPARE(message->text(), "");
    QCOMPARE(desktop.display().size(), QSize(250, 250));
}

// The notes on what a render read and where its file goes stay on the message line with
// the file written, each on a line of its own; the next render starts the line anew.
void DesktopTest::everythingARenderSaysIsShown() {
    Desktop desktop;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString directory = dir.path() + "/out";  // no final "/"
    desktop.type(Box::Tsize, "20");
    desktop.type(Box::Txcenter, "xyz");
    desktop.type(Box::Tdirname, directory);
    desktop.type(Box::Tflname, "F");
    QTest::mouseClick(desktop.panel().fileSwitch(), Qt::LeftButton);
    desktop.click(desktop.panel().startButton());
    const QString written = directory + "F.1.20.1.X0.Y0.BMP";
    QVERIFY2(QFile::exists(written), qPrintable(desktop.panel().messageLine()->toolTip()));
    const QStringList lines = desktop.panel().messageLine()->toolTip().split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].startsWith("x center \"xyz\" holds no number"), qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith("Directory \"" + directory + "\" does not end in \"/\""),
             qPrintable(lines[1]));
    QCOMPARE(lines[2], "Saved \"" + written + "\": the whole picture, 20 x 20 pixels.");

    desktop.type(Box::Txcenter, "0");
    desktop.type(Box::Tdirname, dir.path() + "/");
    desktop.type(Box::Tflname, "Q");
    desktop.click(desktop.panel().startButton());
    QCOMPARE(desktop.panel().messageLine()->toolTip(),
             "Saved \"" + dir.path() + "/Q.1.20.1.X0.Y0.BMP\": the whole picture, 20 x 20 pixels.");
}

// A message naming a path of 300 characters, two of its parts far wider than a line,
// wraps within the panel's width, and the room below the controls scrolls to its last line.
void DesktopTest::aLongMessageIsShownWhole() {
    Desktop desktop;
    const QString directory = "/no-such-quorvane-directory/" + QString(150, 'd') + "/";
    const QString fileName(300 - directory.size() - QString(".1.500.1.X-0.5.Y0.BMP").size(), 'f');
    const QString path = directory + fileName + ".1.500.1.X-0.5.Y0.BMP";
    QCOMPARE(path.size(), 300);
    desktop.type(Box::Tdirname, directory);
    desktop.type(Box::Tflname, fileName);
    QTest::mouseClick(desktop.panel().fileSwitch(), Qt::LeftButton);
    desktop.click(desktop.panel().startButton());
    QCoreApplication::sendPostedEvents();

    const QLabel* message = desktop.panel().messageLine();
    const QString expected = "Picture file \"" + path +
                             "\" could not be opened: No such file or directory. The picture is "
                             "drawn but not saved.";
    QCOMPARE(message->toolTip(), expected);  // one hover away
    QString shown = message->text();
    shown.remove(QChar(0x200B)).remove(QChar(QChar::LineSeparator));  // where lines may or must break
    QCOMPARE(shown, expected);
    // Every line fits the label's width, the label is tall enough for all of them, and the
    // room it scrolls in reaches its bottom.
    const QScrollArea* area = desktop.panel().messageArea();
    const int width = message->contentsRect().width();
    const QRect laidOut = message->fontMetrics().boundingRect(
        QRect(0, 0, width, 100000), Qt::AlignLeft | Qt::TextWordWrap, message->text());
    QVERIFY2(laidOut.width() <= width, qPrintable(QString("%1 > %2").arg(laidOut.width()).arg(width)));
    QVERIFY(laidOut.height() > 5 * message->fontMetrics().height());
    QVERIFY(message->contentsRect().height() >= laidOut.height());
    QVERIFY(message->width() <= area->viewport()->width());
    QCOMPARE(area->verticalScrollBar()->maximum(), message->height() - area->viewport()->height());
    QCOMPARE(desktop.panel().controls()->size(), QSize(qRound(Program::kPanelClientWidth / 15),
                                                       qRound(Program::kPanelClientHeight / 15)));
    QCOMPARE(desktop.panel().size(), desktop.panel().controls()->size() + QSize(0, desktop.panel().menuBar()->height()));
}

void DesktopTest::returnInABoxStarts_data() {
    QTest::addColumn<Box>("box");
    QTest::newRow("Tsize") << Box::Tsize;
    QTest::newRow("TAmpl") << Box::TAmpl;
    QTest::newRow("Tflname") << Box::Tflname;
    QTest::newRow("a readout") << Box::TTime;
}

void DesktopTest::returnInABoxStarts() {
    QFETCH(Box, box);
    Desktop desktop;
    desktop.type(Box::Tsize, "20");
    desktop.key(desktop.panel().box(box), Qt::Key_Return);
    QCOMPARE(desktop.rows.count(), 20);
    expectSameAsHeadless(desktop, "type Tsize 20\nclick Command_Start\n");
}

void DesktopTest::escapeStopsARunningRender_data() {
    QTest::addColumn<bool>("byDoubleClick");
    QTest::newRow("started by Start") << false;
    QTest::newRow("started by a double-click") << true;
}

// Escape does what Stop does: the render ends after the row in whose pump it came.
void DesktopTest::escapeStopsARunningRender() {
    QFETCH(bool, byDoubleClick);
    Desktop desktop;
    desktop.type(Box::Tsize, "30");
    // The key goes to the window the render was started from.
    QWidget* target = byDoubleClick ? static_cast<QWidget*>(&desktop.display()) : desktop.panel().box(Box::TAmpl);
    desktop.duringRender(1, [&] { desktop.key(target, Qt::Key_Escape); });
    if (byDoubleClick)
        desktop.doubleClick({15, 15});
    else
        desktop.click(desktop.panel().startButton());
    QCOMPARE(desktop.rows.count(), 2);
    QCOMPARE(blackRows(desktop.platform.program().surface()), 30 - 2);
    QVERIFY(desktop.ended.isEmpty());
    if (!byDoubleClick)
        expectSameAsHeadless(desktop, "type Tsize 30\nduring 1 click Command_End\nclick Command_Start\n");
    // With no render running it does nothing, and the next render is whole.
    desktop.key(desktop.panel().box(Box::TAmpl), Qt::Key_Escape);
    desktop.click(desktop.panel().startButton());
    QCOMPARE(desktop.rows.count(), 2 + 30);
    QVERIFY(desktop.ended.isEmpty());
}

// With the precision switch on "Deep", clicks zoom in deep precision and the centre texts
// take the digits the depth needs, exactly as in the headless program.
void DesktopTest::deepZoomsDrawWhatTheHeadlessProgramDraws() {
    Desktop desktop;
    desktop.type(Box::Tsize, "40");
    QTest::mouseClick(desktop.panel().precisionSwitch(), Qt::LeftButton);
    QCOMPARE(desktop.panel().precisionSwitch()->text(), "Deep");
    std::string script = "type Tsize 40\nclick LDeep\n";
    for (const char* a : {"1000", "1e9", "1e18", "1e27"}) {
        desktop.type(Box::TAmpl, a);
        desktop.press({25, 15});
        desktop.click(desktop.panel().startButton());
        script += std::string("type TAmpl ") + a + "\npress 25 15\nclick Command_Start\n";
    }
    QVERIFY(desktop.text(Box::Txcenter).size() > 30);
    expectSameAsHeadless(desktop, script);
    // A centre longer than its box shows its leading digits, and whole in the tool tip.
    for (Box box : {Box::Txcenter, Box::Tycenter}) {
        QLineEdit* edit = desktop.panel().box(box);
        QCOMPARE(edit->cursorPosition(), 0);
        QCOMPARE(edit->toolTip(), edit->text());
    }
    QVERIFY(desktop.panel().box(Box::TAmpl)->toolTip() != desktop.text(Box::TAmpl));
}

// A deep render shows its rows as they are counted, before their final colours are known,
// and the final picture is the headless program's. Stopped while counting, it keeps every
// row counted, in the final colours of those rows, and says that it stopped.
void DesktopTest::deepRowsShowAsTheyAreCounted() {
    const std::string view = "type Tsize 40\nclick LDeep\ntype Txcenter " + std::string(kInletX) +
                             "\ntype Tycenter " + kInletY + "\ntype TAmpl 1e20\n";
    for (const bool stopping : {false, true}) {
        Desktop desktop;
        desktop.type(Box::Tsize, "40");
        QTest::mouseClick(desktop.panel().precisionSwitch(), Qt::LeftButton);
        desktop.type(Box::Txcenter, kInletX);
        desktop.type(Box::Tycenter, kInletY);
        desktop.type(Box::TAmpl, "1e20");
        const Program& program = desktop.platform.program();
        // Sampled at every turn of the event pump while the rows are counted (the highest
        // count is shown only once they are drawn).
        int shownWhileCounting = 0, turns = 0;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (!program.rendering() || program.boxText(Box::Tcountmax) != "0") return;
            shownWhileCounting = std::max(shownWhileCounting, 40 - blackRows(program.surface()));
            if (stopping && ++turns == 20) desktop.panel().endButton()->click();
        });
        sampler.start(0);
        desktop.click(desktop.panel().startButton());
        sampler.stop();
        const QString message = desktop.panel().messageLine()->toolTip();
        if (!stopping) {
            QVERIFY2(shownWhileCounting > 0, qPrintable(message));
            expectSameAsHeadless(desktop, view + "click Command_Start\n");
            continue;
        }
        const QRegularExpression stopped("^Deep render stopped after (\\d+) of 40 rows\\.$");
        const QRegularExpressionMatch match = stopped.match(message);
        QVERIFY2(match.hasMatch(), qPrintable(message));
        const int counted = match.captured(1).toInt();
        QVERIFY(counted > 1 && counted < 40);
        QCOMPARE(blackRows(program.surface()), 40 - counted);
    }
}

void DesktopTest::tabGoesRowByRowAndSpaceSwitchesTheFile() {
    Desktop desktop;
    ControlPanelWindow& panel = desktop.panel();
    panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    panel.startButton()->setFocus();
    QStringList visited;
    for (int i = 0; i < 16; ++i) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        visited << focus->objectName();
        desktop.key(focus, Qt::Key_Tab);
    }
    QCOMPARE(visited, QStringList({"Command_Start", "Command_End", "Tpicture", "Tsize", "TAmpl", "Txp1",
                                   "Typ1", "Txp2", "Typ2", "Txcenter", "Tycenter", "LFIO",
                                   "Tdirname", "Tflname", "LDeep", "Command_Start"}));
    // The readouts take no typing.
    for (Box readout : {Box::Tcountmax, Box::TY, Box::TTime}) {
        QTest::keyClicks(panel.box(readout), "7");
        QCOMPARE(desktop.text(readout), "0");
    }
    panel.fileSwitch()->setFocus();
    desktop.key(panel.fileSwitch(), Qt::Key_Space);
    QCOMPARE(panel.fileSwitch()->text(), "Yes");
    QCOMPARE(desktop.platform.program().caption(Caption::LFIO), "Yes");
    desktop.key(panel.fileSwitch(), Qt::Key_Space);
    QCOMPARE(panel.fileSwitch()->text(), "No");
    // So does the precision switch, between its two captions.
    panel.precisionSwitch()->setFocus();
    desktop.key(panel.precisionSwitch(), Qt::Key_Space);
    QCOMPARE(panel.precisionSwitch()->text(), "Deep");
    QCOMPARE(desktop.platform.program().caption(Caption::LDeep), "Deep");
    desktop.key(panel.precisionSwitch(), Qt::Key_Space);
    QCOMPARE(panel.precisionSwitch()->text(), "Double");

    // Every control says what it does, each in its own words.
    QSet<QString> tips;
    std::vector<QWidget*> controls = {panel.startButton(), panel.endButton(), panel.fileSwitch(),
                                      panel.precisionSwitch()};
    for (int i = 0; i < kBoxCount; ++i) controls.push_back(panel.box(static_cast<Box>(i)));
    for (QWidget* control : controls) {
        QVERIFY2(!control->toolTip().isEmpty(), qPrintable(control->objectName()));
        tips << control->toolTip();
    }
    QCOMPARE(tips.size(), static_cast<qsizetype>(controls.size()));
}

enum class Ending { End, ClosePanel, CloseDisplay, EndDuringDoubleClick, CloseDuringStart, CtrlQ,
                    CtrlQDuringDoubleClick };
Q_DECLARE_METATYPE(Ending)

void DesktopTest::endAndClosingEndTheProgram_data() {
    QTest::addColumn<Ending>("ending");
    QTest::newRow("End") << Ending::End;
    QTest::newRow("closing the panel") << Ending::ClosePanel;
    QTest::newRow("closing the display") << Ending::CloseDisplay;
    QTest::newRow("End during a double-click's render") << Ending::EndDuringDoubleClick;
    QTest::newRow("closing during Start's render") << Ending::CloseDuringStart;
    QTest::newRow("Ctrl+Q") << Ending::CtrlQ;
    QTest::newRow("Ctrl+Q during a double-click's render") << Ending::CtrlQDuringDoubleClick;
}

void DesktopTest::endAndClosingEndTheProgram() {
    QFETCH(Ending, ending);
    Desktop desktop;
    desktop.type(Box::Tsize, "230");
    bool endedInsideRender = false;
    bool closedInsideRender = true;
    switch (ending) {
        case Ending::End: desktop.click(desktop.panel().endButton()); break;
        case Ending::ClosePanel: QVERIFY(desktop.panel().close()); break;
        case Ending::CloseDisplay: QVERIFY(desktop.display().close()); break;
        case Ending::EndDuringDoubleClick:
            desktop.duringRender(3, [&] {
                desktop.panel().endButton()->click();
                endedInsideRender = !desktop.ended.isEmpty();
            });
            desktop.doubleClick({115, 115});
            QCOMPARE(desktop.rows.count(), 4);
            break;
        case Ending::CloseDuringStart:
            desktop.duringRender(3, [&] {
                closedInsideRender = desktop.display().close();
                endedInsideRender = !desktop.ended.isEmpty();
            });
            desktop.click(desktop.panel().startButton());
            QCOMPARE(desktop.rows.count(), 4);
            QVERIFY(!closedInsideRender);  // the window waits for the render's row
            break;
        case Ending::CtrlQ: desktop.key(desktop.panel().box(Box::Tsize), Qt::Key_Q, Qt::ControlModifier); break;
        case Ending::CtrlQDuringDoubleClick:
            desktop.duringRender(3, [&] {
                desktop.key(&desktop.display(), Qt::Key_Q, Qt::ControlModifier);
                endedInsideRender = !desktop.ended.isEmpty();
            });
            desktop.doubleClick({115, 115});
            QCOMPARE(desktop.rows.count(), 4);
            break;
    }
    QVERIFY(!endedInsideRender);
    QCOMPARE(desktop.ended.count(), 1);
    QVERIFY(desktop.platform.hasEnded());
    QVERIFY(!desktop.panel().isVisible());
    QVERIFY(!desktop.display().isVisible());
    // Nothing the user still manages to do reaches the program.
    desktop.click(desktop.panel().startButton());
    desktop.press({20, 20});
    QCOMPARE(desktop.text(Box::Txp1), " 0");
    QCOMPARE(desktop.ended.count(), 1);
}

void DesktopTest::signalsEndTheProgramAsEndDoes_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("duringRender");
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        QTest::newRow(sigabbrev_np(signal)) << signal << false;
        QTest::newRow(qPrintable(QString(sigabbrev_np(signal)) + " during a saved render")) << signal << true;
    }
}

// The signals come through the program's own pipe, as the desktop program takes them: the
// running render stops after its row with its file holding the rows drawn, then the
// program ends.
void DesktopTest::signalsEndTheProgramAsEndDoes() {
    QFETCH(int, signal);
    QFETCH(bool, duringRender);
    Desktop desktop;
    EndingSignals endings;
    connect(&endings, &EndingSignals::received, &desktop.platform,
            [&desktop] { desktop.platform.program().closeWindow(); });
    desktop.type(Box::Tsize, "230");
    QTemporaryDir dir;
    if (duringRender) {
        desktop.type(Box::Tdirname, dir.path() + "/");
        QTest::mouseClick(desktop.panel().fileSwitch(), Qt::LeftButton);
        desktop.duringRender(3, [signal] { std::raise(signal); });
        desktop.click(desktop.panel().startButton());
        QVERIFY(desktop.rows.count() >= 4 && desktop.rows.count() < 230);
        const QFileInfo saved(dir.path() + "/Quorvane.1.230.1.X-0.5.Y0.BMP");
        QCOMPARE(saved.size(), 26 + desktop.rows.count() * (3 * 230 + 2));
    } else {
        std::raise(signal);
    }
    QTRY_COMPARE(desktop.ended.count(), 1);
    QVERIFY(!desktop.panel().isVisible());
    QVERIFY(!desktop.display().isVisible());
}

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
