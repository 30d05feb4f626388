// "Render poster…" in the desktop program, driven as a user drives it: File > Render
// poster…, the dialog's defaults, a small poster written
// to its file, a refusal shown in the dialog, and a long poster that runs beside a render
// and is cancelled.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/control_panel_window.h"
#include "app/display_window_widget.h"
#include "app/ending_signals.h"
#include "app/poster_controller.h"
#include "app/qt_platform.h"
#include "dialog_driver.h"
#include "oracle/wide_centres.h"

using namespace quorvane;
namespace fs = std::filesystem;

namespace {

constexpr int kWaitMilliseconds = 60000;

using Desktop = testing::DialogDesktop;
using testing::ScratchDir;

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class PosterDialogTest : public QObject {
    Q_OBJECT

private slots:
    void dialogWritesAPosterOfTheCurrentPicture();
    void deepPictureGivesADeepPoster();
    void aPictureBeyondTheDoublesRangeGivesItsPoster();
    void aNameTooLongForTheFolderIsCutAsThePicturesIs();
    void refusedRequestKeepsTheDialogOpen();
    void posterRunsBesideARenderAndCancelRemovesIt();
    void anEarlierFileIsReplacedOnlyWhenAskedAndKeptByCancel();
    void aFailedPosterKeepsTheDialogsFields();
    void aSignalEndsTheProgramAndCancelsThePoster();
};

void PosterDialogTest::dialogWritesAPosterOfTheCurrentPicture() {
    ScratchDir scratch;
    Desktop desktop;
    desktop.type(Box::Tdirname, scratch.dir());
    const std::vector<QString> before = desktop.texts();
    PosterDialog* dialog = desktop.openPosterDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // The start-up picture: number 1, 500 wide, amplification 1, centred on (-0.5, 0).
    QCOMPARE(dialog->pathBox()->text(), scratch.dir() + "Quorvane.1.500.1.X-0.5.Y0.png");
    QCOMPARE(dialog->widthBox()->value(), 2000);
    QCOMPARE(dialog->heightBox()->value(), 2000);
    dialog->formatBox()->setCurrentIndex(1);
    QCOMPARE(dialog->pathBox()->text(), scratch.dir() + "Quorvane.1.500.1.X-0.5.Y0.bmp");
    dialog->widthBox()->setValue(41);
    dialog->heightBox()->setValue(30);
    desktop.render(*dialog);
    QVERIFY(!desktop.posters().idle() || desktop.posters().job());
    QTRY_VERIFY_WITH_TIMEOUT(desktop.posters().idle(), kWaitMilliseconds);
    const fs::path file = scratch.path / "Quorvane.1.500.1.X-0.5.Y0.bmp";
    QVERIFY(fs::exists(file));
    QCOMPARE(fs::file_size(file), 26u + 30u * (3 * 41 + 1));
    QVERIFY(desktop.panel().messageLine()->text().contains("written: 41 x 30 pixels"));
    // The press that opened the menu is the only change to the panel; nothing else moved.
    std::vector<QString> after = desktop.texts();
    for (Box box : {Box::Txp1, Box::Typ1}) after[static_cast<int>(box)] = before[static_cast<int>(box)];
    QVERIFY(after == before);
}

// With the precision switch on "Deep" the poster is the deep picture: the proposed name
// carries every digit of the centre, and a BMP poster of the picture's size is the saved
// picture itself.
void PosterDialogTest::deepPictureGivesADeepPoster() {
    ScratchDir scratch;
    Desktop desktop;
    desktop.type(Box::Tdirname, scratch.dir());
    desktop.type(Box::Tsize, "32");
    QTest::mouseClick(desktop.panel().precisionSwitch(), Qt::LeftButton);
    QTest::mouseClick(desktop.panel().fileSwitch(), Qt::LeftButton);
    desktop.type(Box::Txcenter, "-0.6741420968893968613993876011");
    desktop.type(Box::Tycenter, "0.1761267764776949777719930227");
    desktop.type(Box::TAmpl, "1e22");
    QTest::mouseClick(desktop.panel().startButton(), Qt::LeftButton);
    const QString saved = "Quorvane.1.32.1e+22.X-0.6741420968893968613993876011.Y0.1761267764776949777719930227";
    QVERIFY(fs::exists(scratch.path / (saved + ".BMP").toStdString()));
    PosterDialog* dialog = desktop.openPosterDialog();
    QVERIFY(dialog);
    dialog->formatBox()->setCurrentIndex(1);
    QCOMPARE(dialog->pathBox()->text(), scratch.dir() + saved + ".bmp");
    dialog->widthBox()->setValue(32);
    dialog->heightBox()->setValue(32);
    desktop.render(*dialog);
    QTRY_VERIFY_WITH_TIMEOUT(desktop.posters().idle(), kWaitMilliseconds);
    QVERIFY(bytesOf(scratch.path / (saved + ".bmp").toStdString()) ==
            bytesOf(scratch.path / (saved + ".BMP").toStdString()));
}

// A deep picture at 1e600 shows its amplification in the deep text form; the dialog
// proposes the picture's own stem and a BMP poster of its size is the saved picture.
void PosterDialogTest::aPictureBeyondTheDoublesRangeGivesItsPoster() {
    ScratchDir scratch;
    Desktop desktop;
    desktop.type(Box::Tdirname, scratch.dir());
    desktop.type(Box::Tsize, "20");
    QTest::mouseClick(desktop.panel().precisionSwitch(), Qt::LeftButton);
    QTest::mouseClick(desktop.panel().fileSwitch(), Qt::LeftButton);
    desktop.type(Box::Txcenter, deep::testing::k1e600X);
    desktop.type(Box::Tycenter, deep::testing::k1e600Y);
    desktop.type(Box::TAmpl, "1e600");
    QTest::mouseClick(desktop.panel().startButton(), Qt::LeftButton);
    QCOMPARE(desktop.platform.program().boxText(Box::TAmpl), std::string("1e+600"));
    fs::path picture;
    for (const auto& entry : fs::directory_iterator(scratch.path))
        if (entry.path().extension() == ".BMP") picture = entry.path();
    QVERIFY2(picture.filename().string().rfind("Quorvane.1.20.1e+600.X", 0) == 0,
             qPrintable(desktop.panel().messageLine()->text()));
    PosterDialog* dialog = desktop.openPosterDialog();
    QVERIFY(dialog);
    dialog->formatBox()->setCurrentIndex(1);
    const fs::path proposed = dialog->pathBox()->text().toStdString();
    QCOMPARE(proposed.stem(), picture.stem());
    dialog->widthBox()->setValue(20);
    dialog->heightBox()->setValue(20);
    desktop.render(*dialog);
    QTRY_VERIFY_WITH_TIMEOUT(desktop.posters().idle(), kWaitMilliseconds);
    QVERIFY(!bytesOf(picture).empty());
    QVERIFY(bytesOf(proposed) == bytesOf(picture));
}

// At 1e150 the centre's digits are longer than a folder takes a name: the proposed
// name is cut as the saved picture's is, to the stem of the picture and of the view file
// beside it, and the poster is written under it.
void PosterDialogTest::aNameTooLongForTheFolderIsCutAsThePicturesIs() {
    ScratchDir scratch;
    Desktop desktop;
    desktop.type(Box::Tdirname, scratch.dir());
    desktop.type(Box::Tsize, "16");
    QTest::mouseClick(desktop.panel().fileSwitch(), Qt::LeftButton);
    desktop.drawDeepViewNamedPastTheLimit();
    fs::path picture, viewFile;
    for (const auto& entry : fs::directory_iterator(scratch.path))
        (entry.path().extension() == ".view" ? viewFile : picture) = entry.path();
    QVERIFY2(!viewFile.empty() && picture.extension() == ".BMP", qPrintable(desktop.panel().messageLine()->text()));
    QCOMPARE(viewFile.stem(), picture.stem());

    PosterDialog* dialog = desktop.openPosterDialog();
    QVERIFY(dialog);
    const fs::path proposed = dialog->pathBox()->text().toStdString();
    QVERIFY(proposed.filename().string().size() <= 255);
    QCOMPARE(proposed.parent_path(), scratch.path);
    QCOMPARE(proposed.stem(), picture.stem());
    QCOMPARE(proposed.extension(), fs::path(".png"));
    dialog->widthBox()->setValue(16);
    dialog->heightBox()->setValue(16);
    desktop.render(*dialog);
    QTRY_VERIFY_WITH_TIMEOUT(desktop.posters().idle(), kWaitMilliseconds);
    QVERIFY2(fs::exists(proposed), qPrintable(desktop.panel().messageLine()->text()));
}

void PosterDialogTest::refusedRequestKeepsTheDialogOpen() {
    ScratchDir scratch;
    Desktop desktop;
    PosterDialog* dialog = desktop.openPosterDialog();
    QVERIFY(dialog);
    dialog->pathBox()->setText(scratch.dir() + "poster.jpg");
    desktop.render(*dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(desktop.posters().idle());
    const QLabel* refusal = nullptr;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text().contains("must end in .bmp, .png or .npy")) refusal = label;
    QVERIFY(refusal && refusal->isVisible());
    // The dialog grows to show the whole refusal, every wrapped line of it.
    QVERIFY(refusal->height() >= refusal->heightForWidth(refusal->width()));
    QVERIFY(fs::is_empty(scratch.path));
}

void PosterDialogTest::posterRunsBesideARenderAndCancelRemovesIt() {
    ScratchDir scratch;
    PipelineOptions options = defaultPipelineOptions();
    options.threads = 1;
    Desktop desktop(options);
    desktop.type(Box::Txcenter, "0.43059821276");
    desktop.type(Box::Tycenter, "-0.15730391281");
    desktop.type(Box::TAmpl, "460000000");
    desktop.type(Box::Tsize, "64");
    desktop.panel().startButton()->click();  // the deep view becomes the current picture
    PosterDialog* dialog = desktop.openPosterDialog();
    QVERIFY(dialog);
    dialog->pathBox()->setText(scratch.dir() + "deep.png");
    dialog->widthBox()->setValue(8000);
    dialog->heightBox()->setValue(8000);
    desktop.render(*dialog);
    PosterJob* job = desktop.posters().job();
    QVERIFY(job && job->running());
    QTRY_VERIFY_WITH_TIMEOUT(job->progress()->value() > 0, kWaitMilliseconds);
    // Meanwhile the program draws as ever: a render of its own, to its end.
    desktop.type(Box::Tsize, "300");
    desktop.type(Box::TAmpl, "1");
    desktop.type(Box::Txcenter, "-0.5");
    desktop.type(Box::Tycenter, "0");
    desktop.panel().startButton()->click();
    QCOMPARE(desktop.panel().endButton()->text(), "End");
    QCOMPARE(desktop.platform.program().surface().width(), 300);
    QVERIFY(job->running());
    // A second poster is not started while one runs: the menu raises the running one.
    QVERIFY(!desktop.openPosterDialog());
    job->progress()->findChild<QPushButton*>()->click();
    QTRY_VERIFY_WITH_TIMEOUT(desktop.posters().idle(), kWaitMilliseconds);
    QVERIFY(desktop.panel().messageLine()->text().contains("stopped after"));
    QVERIFY(desktop.panel().messageLine()->text().contains("The incomplete file was removed."));
    QVERIFY(fs::is_empty(scratch.path));
}

namespace {

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The question the dialog asks before it replaces a file, once it shows; null when it does
// not show in time (the caller checks).
QMessageBox* replaceQuestion(PosterDialog& dialog) {
    QMessageBox* box = nullptr;
    (void)QTest::qWaitFor([&] {
        box = dialog.findChild<QMessageBox*>(QStringLiteral("replaceQuestion"));
        return box && box->isVisible();
    });
    return box;
}

}  // namespace

// A poster of the name of an earlier file asks first: No leaves the file and the dialog as
// they were; Replace renders, and a Cancel then leaves the earlier file byte for byte. The
// progress of a deep poster moves from the start of its first pass (which counts every row
// to find the lowest count) and tells the time left.
void PosterDialogTest::anEarlierFileIsReplacedOnlyWhenAskedAndKeptByCancel() {
    ScratchDir scratch;
    PipelineOptions options = defaultPipelineOptions();
    options.threads = 1;
    Desktop desktop(options);
    desktop.type(Box::Tsize, "64");
    QTest::mouseClick(desktop.panel().precisionSwitch(), Qt::LeftButton);
    desktop.type(Box::Txcenter, "-0.6741420968893968613993876011");
    desktop.type(Box::Tycenter, "0.1761267764776949777719930227");
    desktop.type(Box::TAmpl, "1e22");
    desktop.panel().startButton()->click();
    const fs::path earlier = scratch.path / "poster.png";
    const std::string earlierBytes = "an earlier poster, not to be lost";
    writeBytes(earlier, earlierBytes);

    PosterDialog* dialog = desktop.openPosterDialog();
    QVERIFY(dialog);
    dialog->pathBox()->setText(QString::fromStdString(earlier.string()));
    dialog->widthBox()->setValue(6000);
    dialog->heightBox()->setValue(6000);
    desktop.render(*dialog);
    QMessageBox* question = replaceQuestion(*dialog);
    QVERIFY(question);
    QCOMPARE(question->informativeText().remove(QChar(0x200B)), QString::fromStdString(earlier.string()));
    QVERIFY(desktop.posters().idle());
    question->button(QMessageBox::No)->click();
    QVERIFY(desktop.posters().idle());
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->widthBox()->value(), 6000);
    QCOMPARE(bytesOf(earlier), earlierBytes);

    desktop.render(*dialog);
    question = replaceQuestion(*dialog);
    QVERIFY(question);
    question->button(QMessageBox::Yes)->click();
    PosterJob* job = desktop.posters().job();
    QVERIFY(job && job->running());
    QProgressDialog* progress = job->progress();
    QCOMPARE(progress->maximum(), 2 * 6000);
    QTRY_VERIFY_WITH_TIMEOUT(progress->value() > 0 && progress->labelText().contains(" left"),
                             kWaitMilliseconds);
    QVERIFY2(progress->labelText().contains("(pass 1 of 2: "), qPrintable(progress->labelText()));
    progress->findChild<QPushButton*>()->click();
    QTRY_VERIFY_WITH_TIMEOUT(desktop.posters().idle(), kWaitMilliseconds);
    QVERIFY(desktop.panel().messageLine()->toolTip().contains("stopped"));
    QCOMPARE(bytesOf(earlier), earlierBytes);
    QCOMPARE(std::distance(fs::directory_iterator(scratch.path), fs::directory_iterator()), 1);
}

// A poster that cannot be written (here its folder is gone) says why in the dialog, which
// comes back with everything that was typed.
void PosterDialogTest::aFailedPosterKeepsTheDialogsFields() {
    ScratchDir scratch;
    Desktop desktop;
    PosterDialog* dialog = desktop.openPosterDialog();
    QVERIFY(dialog);
    const QString path = scratch.dir() + "gone/poster.bmp";
    dialog->pathBox()->setText(path);
    dialog->formatBox()->setCurrentIndex(1);
    dialog->widthBox()->setValue(37);
    dialog->heightBox()->setValue(23);
    desktop.render(*dialog);
    QTRY_VERIFY_WITH_TIMEOUT(desktop.posters().idle(), kWaitMilliseconds);
    QTRY_VERIFY(desktop.posters().dialog());
    dialog = desktop.posters().dialog();
    QCOMPARE(dialog->pathBox()->text(), path);
    QCOMPARE(dialog->widthBox()->value(), 37);
    QCOMPARE(dialog->heightBox()->value(), 23);
    QCOMPARE(dialog->formatBox()->currentIndex(), 1);
    bool reasonShown = false;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        reasonShown = reasonShown || (label->isVisible() && label->text().contains("could not be opened"));
    QVERIFY(reasonShown);
}

// SIGTERM while a poster runs ends the program as End does: the poster is cancelled as the
// program goes, and its unfinished file is removed.
void PosterDialogTest::aSignalEndsTheProgramAndCancelsThePoster() {
    ScratchDir scratch;
    {
        PipelineOptions options = defaultPipelineOptions();
        options.threads = 1;
        Desktop desktop(options);
        EndingSignals endings;
        connect(&endings, &EndingSignals::received, &desktop.platform,
                [&desktop] { desktop.platform.program().closeWindow(); });
        desktop.type(Box::Tsize, "64");
        PosterDialog* dialog = desktop.openPosterDialog();
        QVERIFY(dialog);
        dialog->pathBox()->setText(scratch.dir() + "big.bmp");
        dialog->widthBox()->setValue(20000);
        dialog->heightBox()->setValue(20000);
        desktop.render(*dialog);
        PosterJob* job = desktop.posters().job();
        QVERIFY(job && job->running());
        QTRY_VERIFY_WITH_TIMEOUT(job->progress()->value() > 0, kWaitMilliseconds);
        std::raise(SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(desktop.platform.hasEnded(), kWaitMilliseconds);
    }
    QVERIFY(fs::is_empty(scratch.path));
}

QTEST_MAIN(PosterDialogTest)
#include "poster_dialog_test.moc"
