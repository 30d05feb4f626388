// The explorer's gestures and the control panel's menu bar, driven as a user drives them:
// the wheel, a drag, back and forward, the marks over the picture, the right button, the
// late Stop, each menu item and the shortcuts. Every gesture leaves the picture, the texts
// and the saved file that quorvane-batch leaves with the same script lines.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <map>

#include "app/help_windows.h"
#include "app/poster_controller.h"
#include "desktop_driver.h"
#include "version.h"

using namespace quorvane;
using namespace quorvane::testing;

namespace {

// Wheel turns of `eighths` eighths of a degree (120 a notch) over the display at `at`.
void turnWheel(Desktop& desktop, QPointF at, int eighths) {
    DisplayWindowWidget& display = desktop.display();
    QWheelEvent event(at, display.mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&display, &event);
}

void moveHeld(Desktop& desktop, QPointF to) {
    QMouseEvent event(QEvent::MouseMove, to, desktop.display().mapToGlobal(to), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&desktop.display(), &event);
}

// A left-button drag through `via` to `to`; the press and release as the window system
// delivers them.
void drag(Desktop& desktop, QPoint from, QPoint via, QPoint to) {
    QTest::mousePress(&desktop.display(), Qt::LeftButton, {}, from);
    moveHeld(desktop, via);
    moveHeld(desktop, to);
    QTest::mouseRelease(&desktop.display(), Qt::LeftButton, {}, to);
}

QAction* menuItem(Desktop& desktop, const char* name) {
    auto* item = desktop.panel().menuBar()->findChild<QAction*>(QString::fromLatin1(name));
    if (!item) qFatal("no menu item %s", name);
    return item;
}

// The picture files in a directory, by name.
std::map<QString, QByteArray> filesIn(const QString& directory) {
    std::map<QString, QByteArray> files;
    for (const QFileInfo& info : QDir(directory).entryInfoList(QDir::Files)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly)) files[info.fileName()] = file.readAll();
    }
    return files;
}

// The desktop saves into `dir`; the headless program, run on `script`, saves into it
// again: the same files with the same bytes, the same picture and texts.
void expectSameFilesAsHeadless(Desktop& desktop, const QTemporaryDir& dir, const std::string& script) {
    const std::map<QString, QByteArray> saved = filesIn(dir.path());
    QVERIFY(!saved.empty());
    for (const auto& [name, bytes] : saved) QVERIFY(QFile::remove(dir.filePath(name)));
    expectSameAsHeadless(desktop, script);
    const std::map<QString, QByteArray> headless = filesIn(dir.path());
    QCOMPARE(headless.size(), saved.size());
    for (const auto& [name, bytes] : saved) {
        QVERIFY2(headless.count(name), qPrintable(name));
        QVERIFY2(headless.at(name) == bytes, qPrintable(name));
    }
}

// Starts saving into `dir`, small pictures; the same as the script line it returns.
std::string saveInto(Desktop& desktop, const QTemporaryDir& dir, int size) {
    desktop.type(Box::Tdirname, dir.path() + "/");
    desktop.type(Box::Tsize, QString::number(size));
    QTest::mouseClick(desktop.panel().fileSwitch(), Qt::LeftButton);
    return "type Tdirname " + dir.path().toStdString() + "/\ntype Tsize " + std::to_string(size) + "\nclick LFIO\n";
}

QImage shown(Desktop& desktop) { return desktop.display().grab().toImage().convertToFormat(QImage::Format_RGBX8888); }

QImage surfaceImage(const Surface& surface) {
    return QImage(reinterpret_cast<const uchar*>(surface.pixels()), surface.width(), surface.height(),
                  surface.width() * 4, QImage::Format_RGBX8888)
        .copy();
}

}  // namespace

class GesturesMenuTest : public QObject {
    Q_OBJECT

private slots:
    void wheelZoomsAsTheScriptLineDoes();
    void notchesDuringARenderAreJoined();
    void dragSelectsTwoCornersAndAClickOne();
    void marksAreDrawnOverThePictureOnly();
    void aDragOnAScrolledPictureTakesItsPixels();
    void rightButtonIsAPressAndOpensNoMenu();
    void backAndForwardStepThroughTheHistory();
    void aLateStopDoesNotEndTheProgram();
    void copyAndPasteAView();
    void copyPictureAndTheTextBoxesKeepTheirKeys();
    void zoomAndPrecisionItems();
    void menuZoomsDuringARenderAreJoined();
    void posterManualAndAbout();
    void everyControlHasAnAccessibleNameAndDescription();
};

void GesturesMenuTest::wheelZoomsAsTheScriptLineDoes() {
    QTemporaryDir dir;
    Desktop desktop;
    std::string script = saveInto(desktop, dir, 40);
    turnWheel(desktop, {10, 30}, 120);
    QCOMPARE(desktop.text(Box::Tpicture), "2");
    // A fine-grained wheel: turns of less than a notch add up to one.
    turnWheel(desktop, {30, 5}, 60);
    QCOMPARE(desktop.rows.count(), 40);
    turnWheel(desktop, {30, 5}, 60);
    turnWheel(desktop, {4, 4}, -240);
    QCOMPARE(desktop.rows.count(), 3 * 40);
    script += "wheel 10 30 1\nwheel 30 5 1\nwheel 4 4 -2\n";
    expectSameFilesAsHeadless(desktop, dir, script);
}

void GesturesMenuTest::notchesDuringARenderAreJoined() {
    QTemporaryDir dir;
    Desktop desktop;
    std::string script = saveInto(desktop, dir, 30);
    desktop.duringRender(3, [&] {
        turnWheel(desktop, {8, 8}, 120);
        turnWheel(desktop, {20, 12}, 120);
    });
    desktop.click(desktop.panel().startButton());
    // The first render stopped after its row; one zoom by 4 followed, whole.
    QCOMPARE(desktop.rows.count(), 4 + 30);
    QCOMPARE(desktop.text(Box::TAmpl), "4");
    script += "during 3 wheel 8 8 1\nduring 3 wheel 20 12 1\nclick Command_Start\n";
    expectSameFilesAsHeadless(desktop, dir, script);
}

void GesturesMenuTest::dragSelectsTwoCornersAndAClickOne() {
    QTemporaryDir dir;
    Desktop desktop;
    std::string script = saveInto(desktop, dir, 50);
    // A press that moves less than 4 pixels is a click: one point.
    drag(desktop, {10, 10}, {12, 11}, {12, 12});
    QCOMPARE(desktop.text(Box::Txp1), " 0.2");
    QCOMPARE(desktop.text(Box::Txp2), " 1");
    QVERIFY(!desktop.display().dragBox());
    desktop.key(desktop.panel().box(Box::TAmpl), Qt::Key_Return);
    script += "press 10 10\nclick Command_Start\n";
    // A drag: the box follows the pointer while held, and the release is the second corner.
    QTest::mousePress(&desktop.display(), Qt::LeftButton, {}, {40, 35});
    moveHeld(desktop, {30, 30});
    QCOMPARE(desktop.display().dragBox(), QRectF(QPointF(40, 35), QPointF(30, 30)));
    moveHeld(desktop, {5, 8});
    QTest::mouseRelease(&desktop.display(), Qt::LeftButton, {}, {5, 8});
    QVERIFY(!desktop.display().dragBox());
    QCOMPARE(desktop.text(Box::Txp1), " 0.1");
    QCOMPARE(desktop.text(Box::Typ2), " 0.7");
    desktop.key(desktop.panel().box(Box::Tsize), Qt::Key_Return);
    script += "drag 40 35 5 8\nclick Command_Start\n";
    // Released beyond the window's edge, the drag ends on the picture's last pixel there.
    drag(desktop, {10, 10}, {30, 30}, {80, 20});
    QCOMPARE(desktop.text(Box::Txp2), " 0.98");
    QCOMPARE(desktop.text(Box::Typ2), " 0.4");
    desktop.click(desktop.panel().startButton());
    script += "drag 10 10 49 20\nclick Command_Start\n";
    expectSameFilesAsHeadless(desktop, dir, script);
}

// The cross of a recorded point and the two corners' box show on the window, never in the
// surface (which snapshots and files are made of), and go when a render starts.
void GesturesMenuTest::marksAreDrawnOverThePictureOnly() {
    Desktop desktop;
    desktop.type(Box::Tsize, "60");
    desktop.click(desktop.panel().startButton());
    const Surface& surface = desktop.platform.program().surface();
    const QImage picture = surfaceImage(surface);
    QCOMPARE(shown(desktop), picture);
    desktop.press({20, 30});
    QCoreApplication::processEvents();
    QImage marked = shown(desktop);
    QCOMPARE(surfaceImage(surface), picture);
    QVERIFY(marked != picture);
    QCOMPARE(marked.pixel(20, 30), qRgb(255, 255, 255));  // the cross's centre
    QCOMPARE(marked.pixel(20, 10), picture.pixel(20, 10));  // far from it
    desktop.press({50, 45});
    QCoreApplication::processEvents();
    marked = shown(desktop);
    QCOMPARE(surfaceImage(surface), picture);
    for (QPoint onTheBox : {QPoint(35, 30), QPoint(50, 40), QPoint(20, 45)})
        QCOMPARE(marked.pixel(onTheBox), qRgb(255, 255, 255));
    QCOMPARE(marked.pixel(35, 38), picture.pixel(35, 38));  // inside it
    desktop.click(desktop.panel().startButton());
    QCoreApplication::processEvents();
    QCOMPARE(shown(desktop), surfaceImage(surface));
}

// Scrolled, the drag's corners are the picture's pixels under the pointer, and its box is
// drawn where they are shown.
void GesturesMenuTest::aDragOnAScrolledPictureTakesItsPixels() {
    Desktop desktop;
    DisplayWindowWidget& display = desktop.display();
    desktop.type(Box::Tsize, "1200");
    QVERIFY(display.horizontalScrollBar()->maximum() >= 300 && display.verticalScrollBar()->maximum() >= 400);
    display.horizontalScrollBar()->setValue(300);
    display.verticalScrollBar()->setValue(400);
    drag(desktop, {20, 30}, {60, 70}, {140, 110});
    Headless headless("type Tsize 1200\ndrag 320 430 440 510\n");
    for (Box box : {Box::Txp1, Box::Typ1, Box::Txp2, Box::Typ2})
        QCOMPARE(desktop.text(box).toStdString(), headless.program().boxText(box));
    const QImage shownArea = display.viewport()->grab().toImage();
    // The box's edges, to a pixel (the fractions are a rounding away from whole pixels).
    const auto whiteNear = [&](QPoint at) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (shownArea.pixel(at + QPoint(dx, dy)) == qRgb(255, 255, 255)) return true;
        return false;
    };
    for (QPoint edge : {QPoint(80, 30), QPoint(80, 110), QPoint(20, 70), QPoint(140, 70)}) QVERIFY(whiteNear(edge));
    QVERIFY(!whiteNear({80, 140}));
    QCOMPARE(shownArea.pixel(80, 70), qRgb(0, 0, 0));  // inside the box, the black of no picture yet
}

void GesturesMenuTest::rightButtonIsAPressAndOpensNoMenu() {
    Desktop desktop;
    // As the window system delivers it, which also asks for a context menu.
    for (QPoint at : {QPoint(125, 250), QPoint(375, 100)}) {
        QTest::mousePress(desktop.display().windowHandle(), Qt::RightButton, {}, at);
        QTest::mouseRelease(desktop.display().windowHandle(), Qt::RightButton, {}, at);
        QCoreApplication::processEvents();
        QVERIFY(!QApplication::activePopupWidget());
    }
    QCOMPARE(desktop.text(Box::Txp1), " 0.25");
    QCOMPARE(desktop.text(Box::Typ1), " 0.2");
    QCOMPARE(desktop.text(Box::Txp2), " 0.75");
    QCOMPARE(desktop.panel().messageLine()->text(), "");
}

void GesturesMenuTest::backAndForwardStepThroughTheHistory() {
    QTemporaryDir dir;
    Desktop desktop;
    std::string script = saveInto(desktop, dir, 24);
    for (const char* ampl : {"4", "16"}) {
        desktop.press({7, 9});
        desktop.type(Box::TAmpl, ampl);
        desktop.click(desktop.panel().startButton());
        script += std::string("press 7 9\ntype TAmpl ") + ampl + "\nclick Command_Start\n";
    }
    QCOMPARE(desktop.text(Box::Tpicture), "3");
    // Alt+Left in a text box goes back: the box does not take it.
    desktop.key(desktop.panel().box(Box::TAmpl), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(desktop.text(Box::Tpicture), "2");
    desktop.key(&desktop.display(), Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(desktop.text(Box::Tpicture), "1");
    menuItem(desktop, "forward")->trigger();
    desktop.key(desktop.panel().box(Box::Tsize), Qt::Key_Right, Qt::AltModifier);
    QCOMPARE(desktop.text(Box::Tpicture), "3");
    const int rows = desktop.rows.count();
    menuItem(desktop, "forward")->trigger();  // at the highest picture: only a message
    QCOMPARE(desktop.rows.count(), rows);
    QCOMPARE(desktop.panel().messageLine()->toolTip(),
             "Forward: picture 3 is the highest picture stored; there is none after it.");
    // On the display Backspace goes back too; in a text box it is the box's own.
    desktop.key(&desktop.display(), Qt::Key_Backspace);
    QCOMPARE(desktop.text(Box::Tpicture), "2");
    QLineEdit* name = desktop.panel().box(Box::Tflname);
    name->setFocus();
    name->end(false);
    desktop.key(name, Qt::Key_Backspace);
    QCOMPARE(desktop.text(Box::Tpicture), "2");
    QCOMPARE(desktop.text(Box::Tflname), "Quorvan");
    script += "back\nback\nforward\nforward\nforward\nback\ntype Tflname Quorvan\n";
    expectSameFilesAsHeadless(desktop, dir, script);
}

// A click on End just after the caption turned back from Stop is the Stop it was meant
// to be; a later one ends the program.
void GesturesMenuTest::aLateStopDoesNotEndTheProgram() {
    Desktop desktop;
    desktop.type(Box::Tsize, "20");
    desktop.click(desktop.panel().startButton());
    QCOMPARE(desktop.panel().endButton()->text(), "End");
    desktop.click(desktop.panel().endButton());
    QVERIFY(desktop.ended.isEmpty());
    QVERIFY(desktop.panel().isVisible());
    QVERIFY2(desktop.panel().messageLine()->toolTip().startsWith("The render had already ended"),
             qPrintable(desktop.panel().messageLine()->toolTip()));
    QTest::qWait(600);
    desktop.click(desktop.panel().endButton());
    QCOMPARE(desktop.ended.count(), 1);
}

void GesturesMenuTest::copyAndPasteAView() {
    QString xcenter;
    std::vector<uint32_t> drawn;
    {
        Desktop deep;
        deep.type(Box::Tsize, "30");
        QTest::mouseClick(deep.panel().precisionSwitch(), Qt::LeftButton);
        deep.type(Box::TAmpl, "1e20");
        deep.press({11, 19});
        deep.click(deep.panel().startButton());
        menuItem(deep, "copyView")->trigger();
        xcenter = deep.text(Box::Txcenter).trimmed();
        QCOMPARE(QApplication::clipboard()->text(), "quorvane view " + xcenter + " " +
                                                        deep.text(Box::Tycenter).trimmed() + " 1e+20 deep");
        QVERIFY(xcenter.size() > 25);  // every digit of the deep centre
        drawn = pixelsOf(deep.platform.program().surface());
    }
    // Pasted into a fresh program: the boxes and the precision, no render; Start draws it.
    Desktop other;
    other.type(Box::Tsize, "30");
    other.key(other.panel().box(Box::Tsize), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(other.rows.count(), 0);
    QCOMPARE(other.text(Box::Txcenter), xcenter);
    QCOMPARE(other.text(Box::TAmpl), "1e+20");
    QCOMPARE(other.panel().precisionSwitch()->text(), "Deep");
    other.click(other.panel().startButton());
    QVERIFY(pixelsOf(other.platform.program().surface()) == drawn);

    // Anything else is refused and types nothing.
    QApplication::clipboard()->setText("some other text");
    menuItem(other, "pasteView")->trigger();
    QVERIFY(other.panel().messageLine()->toolTip().startsWith("Paste view refused: the clipboard holds \"some other text\""));
    QCOMPARE(other.text(Box::TAmpl), "1e+20");
}

void GesturesMenuTest::copyPictureAndTheTextBoxesKeepTheirKeys() {
    Desktop desktop;
    desktop.type(Box::Tsize, "25");
    desktop.click(desktop.panel().startButton());
    const QImage picture = surfaceImage(desktop.platform.program().surface());
    // Ctrl+C on the display copies the picture, without the marks over it.
    desktop.press({5, 5});
    QApplication::clipboard()->clear();
    desktop.key(&desktop.display(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGBX8888), picture);
    // In a text box Ctrl+C, Ctrl+X and Ctrl+V are the box's own.
    QLineEdit* name = desktop.panel().box(Box::Tflname);
    name->setFocus();
    name->selectAll();
    desktop.key(name, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), "Quorvane");
    QVERIFY(QApplication::clipboard()->image().isNull());
    desktop.key(name, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(name->text(), "");
    desktop.key(name, Qt::Key_V, Qt::ControlModifier);
    desktop.key(name, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(desktop.text(Box::Tflname), "QuorvaneQuorvane");
    QCOMPARE(desktop.platform.program().boxText(Box::Tflname), "QuorvaneQuorvane");
    menuItem(desktop, "copyPicture")->trigger();
    QCOMPARE(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGBX8888), picture);
}

void GesturesMenuTest::zoomAndPrecisionItems() {
    QTemporaryDir dir;
    Desktop desktop;
    std::string script = saveInto(desktop, dir, 20);
    desktop.key(desktop.panel().box(Box::TAmpl), Qt::Key_Plus, Qt::ControlModifier);
    menuItem(desktop, "zoomIn")->trigger();
    menuItem(desktop, "zoomOut")->trigger();
    script += "type TAmpl 2\nclick Command_Start\ntype TAmpl 4\nclick Command_Start\n"
              "type TAmpl 2\nclick Command_Start\n";
    // The precision: the menu and the switch show the same choice.
    menuItem(desktop, "precisionDeep")->trigger();
    QCOMPARE(desktop.panel().precisionSwitch()->text(), "Deep");
    QTest::mouseClick(desktop.panel().precisionSwitch(), Qt::LeftButton);
    QVERIFY(menuItem(desktop, "precisionDouble")->isChecked());
    QVERIFY(!menuItem(desktop, "precisionDeep")->isChecked());
    menuItem(desktop, "precisionDeep")->trigger();
    desktop.click(desktop.panel().startButton());
    script += "click LDeep\nclick Command_Start\n";
    expectSameFilesAsHeadless(desktop, dir, script);
}

// Zoom in and out during a render are joined as wheel notches are: the render stops after
// its row, and one zoom around the centre follows, by all of them together.
void GesturesMenuTest::menuZoomsDuringARenderAreJoined() {
    QTemporaryDir dir;
    Desktop desktop;
    std::string script = saveInto(desktop, dir, 30);
    desktop.duringRender(3, [&] {
        menuItem(desktop, "zoomIn")->trigger();
        menuItem(desktop, "zoomIn")->trigger();
        menuItem(desktop, "zoomOut")->trigger();
        menuItem(desktop, "zoomIn")->trigger();
    });
    desktop.click(desktop.panel().startButton());
    QCOMPARE(desktop.rows.count(), 4 + 30);
    QCOMPARE(desktop.text(Box::TAmpl), "4");
    script += "during 3 click Command_End\nclick Command_Start\ntype TAmpl 4\nclick Command_Start\n";
    expectSameFilesAsHeadless(desktop, dir, script);
}

void GesturesMenuTest::posterManualAndAbout() {
    Desktop desktop;
    // The File menu: the renders to a file of their own first, before the clipboard.
    const QList<QAction*> file = desktop.panel().menuBar()->actions().at(0)->menu()->actions();
    QCOMPARE(file.at(0)->objectName(), "renderPoster");
    QCOMPARE(file.at(1)->objectName(), "renderMovie");
    QCOMPARE(file.at(2)->objectName(), "afterRenders");
    desktop.key(desktop.panel().box(Box::TAmpl), Qt::Key_P, Qt::ControlModifier);
    QVERIFY(desktop.platform.posters().dialog() && desktop.platform.posters().dialog()->isVisible());
    desktop.platform.posters().dialog()->reject();

    desktop.key(desktop.panel().box(Box::TAmpl), Qt::Key_F1);
    QVERIFY(desktop.platform.manual() && desktop.platform.manual()->isVisible());
    const QString page = desktop.platform.manual()->page()->toPlainText();
    QVERIFY(page.contains("NAME"));
    QVERIFY(page.contains("quorvane - explore"));
    QVERIFY(!page.contains(".TH"));

    QVERIFY(aboutText().contains(kVersion));
    QVERIFY(aboutText().contains("GPL-3.0-or-later"));
    // About, opened while a render runs, does not hold it: the render runs to its end.
    desktop.type(Box::Tsize, "20");
    desktop.duringRender(2, [&] { menuItem(desktop, "about")->trigger(); });
    desktop.click(desktop.panel().startButton());
    QCOMPARE(desktop.rows.count(), 20);
    auto* about = desktop.panel().findChild<QMessageBox*>("about");
    QVERIFY(about && about->isVisible());
    QVERIFY(about->text().contains(kVersion));
    about->close();
}

// What a screen reader reads: each control by its name, with what its tool tip says.
void GesturesMenuTest::everyControlHasAnAccessibleNameAndDescription() {
    Desktop desktop;
    ControlPanelWindow& panel = desktop.panel();
    const std::vector<std::pair<QWidget*, QString>> named = {
        {panel.box(Box::Tpicture), "Picture"},      {panel.box(Box::Tsize), "Size"},
        {panel.box(Box::TAmpl), "Amplification"},   {panel.box(Box::Tcountmax), "Counter Max"},
        {panel.box(Box::TY), "Counter Max row"},    {panel.box(Box::Txp1), "Top Left x"},
        {panel.box(Box::Typ1), "Top Left y"},       {panel.box(Box::Txp2), "Bottom Right x"},
        {panel.box(Box::Typ2), "Bottom Right y"},   {panel.box(Box::TTime), "Time"},
        {panel.box(Box::Txcenter), "x center"},     {panel.box(Box::Tycenter), "y center"},
        {panel.box(Box::Tdirname), "Directory"},    {panel.box(Box::Tflname), "File name"},
        {panel.startButton(), "Start"},             {panel.endButton(), "End"},
        {panel.fileSwitch(), "Save to file"},       {panel.precisionSwitch(), "Precision"},
    };
    for (const auto& [control, name] : named) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        const QString description = accessible->text(QAccessible::Description);
        QVERIFY2(description.size() > 10 && !description.contains('<'), qPrintable(name));
        QVERIFY(control->toolTip().contains(description.left(20).toHtmlEscaped()));
    }
    // The switches are buttons a tool can press; their value is the caption.
    QAccessibleInterface* fileSwitch = QAccessible::queryAccessibleInterface(panel.fileSwitch());
    QCOMPARE(fileSwitch->role(), QAccessible::Button);
    QCOMPARE(fileSwitch->text(QAccessible::Value), "No");
    fileSwitch->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(panel.fileSwitch()->text(), "Yes");
}

QTEST_MAIN(GesturesMenuTest)
#include "gestures_menu_test.moc"
