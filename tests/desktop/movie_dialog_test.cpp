// "Render zoom movie…" of the File menu, driven as a user drives it: the dialog
// prefilled with the current picture as the target, a short movie written beside the
// windows, a refusal shown in the dialog, and Cancel, which leaves no movie.
#include <QAction>
#include <QComboBox>
#include <QMenuBar>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "app/control_panel_window.h"
#include "app/movie_controller.h"
#include "app/qt_platform.h"
#include "dialog_driver.h"

using namespace quorvane;
namespace fs = std::filesystem;

namespace {

// An upper bound of one minute: the QTRY waits return as soon as their condition holds, so only a
// failing run takes that long.
constexpr int kWaitMilliseconds = 60000;

using Desktop = testing::DialogDesktop;
using testing::ScratchDir;

}  // namespace

// Qt Test runs the private slots in the order declared. Each one builds its own scratch folder and
// desktop, so none relies on what another left. The folder is declared before the desktop and so
// is destroyed after it, outliving the program that writes into it.
class MovieDialogTest : public QObject {
    Q_OBJECT

private slots:
    void dialogMakesAMovieIntoTheCurrentPicture();
    void refusedRequestKeepsTheDialogOpen();
    void cancelLeavesNoMovie();
    void aDeepTargetsNameLeavesRoomForTheKeyframeFolder();
    void anEarlierMovieIsReplacedOnlyWhenAsked();
    void aMovieThatCannotBeMadeReopensTheDialog();
};

void MovieDialogTest::dialogMakesAMovieIntoTheCurrentPicture() {
    ScratchDir scratch;
    Desktop desktop;
    desktop.type(Box::Tdirname, scratch.dir());
    desktop.type(Box::Tsize, "40");
    desktop.type(Box::Txcenter, "-0.6741420968893968");
    desktop.type(Box::Tycenter, "0.1761267764776950");
    desktop.type(Box::TAmpl, "64");
    // No wait follows the click: the dialog opened next already has to name the finished picture
    // as its target.
    desktop.panel().startButton()->click();
    MovieDialog* dialog = desktop.openMovieDialog();
    QVERIFY(dialog && dialog->isVisible());
    // The target is the picture just drawn, every digit of its centre; the file is named
    // as its picture file.
    QVERIFY2(dialog->targetLabel()->text().contains("amplification 64"), qPrintable(dialog->targetLabel()->text()));
    // These digits tell the full centre from a rounded one: cut to 15 digits the value would end
    // in 397, as it does in the file name below.
    QVERIFY(dialog->targetLabel()->text().contains("-0.674142096889396"));
    QCOMPARE(dialog->pathBox()->text(), scratch.dir() + "Quorvane.1.40.64.X-0.674142096889397.Y0.176126776477695.mp4");
    QCOMPARE(dialog->widthBox()->value(), 1920);
    QCOMPARE(dialog->heightBox()->value(), 1080);
    QCOMPARE(dialog->fpsBox()->value(), 60);
    QCOMPARE(dialog->octaveBox()->value(), 1.0);
    QCOMPARE(dialog->holdBox()->value(), 2.0);
    dialog->widthBox()->setValue(64);
    dialog->heightBox()->setValue(36);
    dialog->fpsBox()->setValue(10);
    dialog->holdBox()->setValue(0.5);
    dialog->pathBox()->setText(scratch.dir() + "zoom.mp4");
    desktop.render(*dialog);
    // idle() is also true when no job was ever started, so the job is checked before the wait for
    // its end.
    QVERIFY(desktop.movies().job());
    QTRY_VERIFY_WITH_TIMEOUT(desktop.movies().idle(), kWaitMilliseconds);
    const QString message = desktop.panel().messageLine()->text();
    // The counts follow from the fields: 64 is 2^6, six doublings at 1 second each make 60 frames
    // at 10 fps, and the hold of 0.5 s adds 5, which gives 65. The keyframes stand at 1, 2, 4, 8,
    // 16, 32 and 64, which makes 7.
    QVERIFY2(message.contains("zoom.mp4\" written: 65 frames of 64 x 36 at 10 fps; 7 keyframes rendered"),
             qPrintable(message));
    QVERIFY(fs::file_size(scratch.path / "zoom.mp4") > 0);
    QVERIFY(fs::is_directory(scratch.path / "zoom.mp4.keyframes"));
}

void MovieDialogTest::refusedRequestKeepsTheDialogOpen() {
    ScratchDir scratch;
    Desktop desktop;
    // Ctrl+M opens it from a text box of the panel too.
    QLineEdit* box = desktop.panel().box(Box::TAmpl);
    // Qt matches a window's shortcuts only while that window is active, so the key is sent after
    // activation has been confirmed.
    box->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(box->window()));
    QTest::keyClick(box, Qt::Key_M, Qt::ControlModifier);
    // The dialog is taken from the controller and not opened through the menu helper, so that only
    // the key press can have brought it up.
    MovieDialog* dialog = desktop.movies().dialog();
    QVERIFY(dialog && dialog->isVisible());
    // An odd width that the spin box itself accepts; the refusal comes only when the render is
    // asked for.
    dialog->widthBox()->setValue(63);
    dialog->pathBox()->setText(scratch.dir() + "zoom.mp4");
    desktop.render(*dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(desktop.movies().idle() && !desktop.movies().job());
    // The label is found by its text. If none matches, the pointer stays null and the check after
    // the loop fails without dereferencing it.
    const QLabel* refusal = nullptr;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text().contains("even sides")) refusal = label;
    QVERIFY(refusal && refusal->isVisible());
    // An empty folder shows that the refusal came before even the keyframe folder was made.
    QVERIFY(fs::is_empty(scratch.path));
}

void MovieDialogTest::cancelLeavesNoMovie() {
    ScratchDir scratch;
    Desktop desktop;
    desktop.type(Box::Txcenter, "-0.6741420968893968");
    desktop.type(Box::Tycenter, "0.1761267764776950");
    // 1e12 is nearly 40 doublings, so much work is still ahead when Cancel is clicked.
    desktop.type(Box::TAmpl, "1e12");
    desktop.type(Box::Tsize, "40");
    desktop.panel().startButton()->click();
    MovieDialog* dialog = desktop.openMovieDialog();
    QVERIFY(dialog);
    dialog->precisionBox()->setCurrentIndex(2);  // deep: slow keyframes
    dialog->widthBox()->setValue(320);
    dialog->heightBox()->setValue(180);
    dialog->pathBox()->setText(scratch.dir() + "zoom.mp4");
    desktop.render(*dialog);
    MovieJob* job = desktop.movies().job();
    QVERIFY(job && job->running());
    // Waiting for the first progress makes the cancel interrupt work under way, not a job that has
    // yet to begin.
    QTRY_VERIFY_WITH_TIMEOUT(job->progress()->value() > 0, kWaitMilliseconds);
    // Clicks the progress dialog's own button, the way a user cancels; the deep target's test
    // below calls cancel() on the job directly.
    job->progress()->findChild<QPushButton*>()->click();
    QTRY_VERIFY_WITH_TIMEOUT(desktop.movies().idle(), kWaitMilliseconds);
    QVERIFY2(desktop.panel().messageLine()->text().contains("stopped: no movie was written"),
             qPrintable(desktop.panel().messageLine()->text()));
    QVERIFY(!fs::exists(scratch.path / "zoom.mp4"));
    // Finished keyframes may stay after a cancel, but any other entry, such as a partly written
    // movie, fails the test.
    for (const auto& entry : fs::directory_iterator(scratch.path))
        QCOMPARE(entry.path().filename().string(), std::string("zoom.mp4.keyframes"));
}

// At 1e150 the centre's digits are longer than a folder takes a name: the proposed name is
// cut so that the keyframe folder named from it fits too, and the movie makes that folder.
void MovieDialogTest::aDeepTargetsNameLeavesRoomForTheKeyframeFolder() {
    ScratchDir scratch;
    Desktop desktop;
    desktop.type(Box::Tdirname, scratch.dir());
    desktop.type(Box::Tsize, "16");
    desktop.drawDeepViewNamedPastTheLimit();
    MovieDialog* dialog = desktop.openMovieDialog();
    QVERIFY(dialog);
    const fs::path proposed = dialog->pathBox()->text().toStdString();
    const fs::path keyframes = proposed.string() + ".keyframes";
    // 255 bytes is the usual limit for one file name. ".keyframes" takes 10 of them, so the
    // movie's name may have at most 245, its ".mp4" included.
    QVERIFY2(keyframes.filename().string().size() <= 255, keyframes.filename().c_str());
    // Only the stem may be shortened: the folder and the extension must survive the cut.
    QCOMPARE(proposed.parent_path(), scratch.path);
    QCOMPARE(proposed.extension(), fs::path(".mp4"));
    dialog->widthBox()->setValue(32);
    dialog->heightBox()->setValue(18);
    desktop.render(*dialog);
    MovieJob* job = desktop.movies().job();
    QVERIFY(job);
    // The second condition ends the wait early if the job fails before any progress; the last
    // check then reports the panel's message instead of a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(job->progress()->value() > 0 || desktop.movies().idle(), kWaitMilliseconds);
    job->cancel();
    QTRY_VERIFY_WITH_TIMEOUT(desktop.movies().idle(), kWaitMilliseconds);
    QVERIFY2(fs::is_directory(keyframes), qPrintable(desktop.panel().messageLine()->text()));
}

// Renders the dialog's movie and answers the question whether to replace the file.
static void renderAndAnswer(Desktop& desktop, MovieDialog& dialog, QMessageBox::StandardButton answer) {
    desktop.render(dialog);
    QMessageBox* ask = nullptr;
    // The wait keeps events running, so the question may appear after render() has returned. The
    // lambda stores what it finds in `ask`, which is used once the wait is over.
    QVERIFY(QTest::qWaitFor([&] { return (ask = dialog.findChild<QMessageBox*>(QStringLiteral("replaceQuestion"))); }));
    QVERIFY(ask->text().contains("Replace it with the new movie?"));
    ask->button(answer)->click();
}

void MovieDialogTest::anEarlierMovieIsReplacedOnlyWhenAsked() {
    ScratchDir scratch;
    Desktop desktop;
    const fs::path file = scratch.path / "zoom.mp4";
    { std::ofstream(file) << "an earlier movie"; }
    MovieDialog* dialog = desktop.openMovieDialog();
    QVERIFY(dialog);
    dialog->widthBox()->setValue(32);
    dialog->heightBox()->setValue(18);
    dialog->fpsBox()->setValue(4);
    dialog->pathBox()->setText(QString::fromStdString(file.string()));
    renderAndAnswer(desktop, *dialog, QMessageBox::No);
    // No must leave the same dialog open, since the next call renders from it again without
    // reopening it.
    QVERIFY(dialog->isVisible() && !desktop.movies().job());
    renderAndAnswer(desktop, *dialog, QMessageBox::Yes);
    // Before the new job exists idle() already holds, so the job is part of the condition; it
    // stays available after it has finished.
    QTRY_VERIFY_WITH_TIMEOUT(desktop.movies().job() && desktop.movies().idle(), kWaitMilliseconds);
    // The earlier file holds 16 bytes of text, so a size above 100 shows that it was really
    // replaced.
    QVERIFY(fs::file_size(file) > 100);
}

// Without an encoder the movie is refused before any keyframe; the dialog comes back with
// what was typed and the reason.
void MovieDialogTest::aMovieThatCannotBeMadeReopensTheDialog() {
    ScratchDir scratch;
    qputenv("QUORVANE_FFMPEG", "/nonexistent/ffmpeg");
    Desktop desktop;
    MovieDialog* dialog = desktop.openMovieDialog();
    QVERIFY(dialog);
    // 24 fps and .webm differ from the defaults of 60 and .mp4, so the comparisons below can tell
    // kept fields from reset ones.
    dialog->fpsBox()->setValue(24);
    dialog->pathBox()->setText(scratch.dir() + "zoom.webm");
    desktop.render(*dialog);
    QTRY_VERIFY_WITH_TIMEOUT(desktop.movies().job() && desktop.movies().idle(), kWaitMilliseconds);
    // The environment belongs to the whole process. It is restored before the remaining checks,
    // because a failing one returns from the function at once.
    qunsetenv("QUORVANE_FFMPEG");
    // The pointer is fetched again because the reopened dialog need not be the object that was
    // rendered from.
    dialog = desktop.movies().dialog();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->fpsBox()->value(), 24);
    QCOMPARE(dialog->pathBox()->text(), scratch.dir() + "zoom.webm");
    QVERIFY(desktop.panel().messageLine()->text().contains("install the ffmpeg package"));
    // Unlike after a cancel, not even a keyframe folder may be left here.
    QVERIFY(fs::is_empty(scratch.path));
}

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(MovieDialogTest)
#include "movie_dialog_test.moc"
