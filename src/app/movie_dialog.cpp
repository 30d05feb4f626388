// The zoom movie dialog's fields and their defaults.
#include "app/movie_dialog.h"

#include "app/dialog_parts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <charconv>
#include <string>

#include "app/poster_dialog.h"
#include "engine/poster.h"

namespace quorvane {
namespace {

// Runs parallel to kPrecisions: request() uses the combo box's index to pick from that array, so
// both must keep the same order and length.
constexpr const char* kPrecisionNames[] = {"Auto (Double, then Deep)", "Double", "Deep"};
constexpr movie::MoviePrecision kPrecisions[] = {movie::MoviePrecision::Auto, movie::MoviePrecision::Double,
                                                 movie::MoviePrecision::Deep};

// The range has to come before the value, because a spin box clamps a value to its present range:
// 1920 set first would end as 99, Qt's default maximum. The box has no parent until the form
// layout takes it.
QSpinBox* wholeBox(int low, int high, int value, const QString& suffix) {
    auto* box = new QSpinBox;
    box->setRange(low, high);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

QDoubleSpinBox* secondsBox(double low, double value) {
    auto* box = new QDoubleSpinBox;
    box->setRange(low, movie::kMaxSeconds);
    box->setDecimals(2);
    box->setSingleStep(0.25);
    box->setValue(value);
    box->setSuffix(QStringLiteral(" s"));
    return box;
}

// The shortest text of a centre coordinate that reads back as exactly this double.
std::string exactText(double value) {
    // The shortest form of a double needs at most 24 characters, so 32 always suffice and the
    // error code needs no look. to_chars writes no terminating zero; the returned end pointer
    // gives the length.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

// The target's amplification as the label shows it: 15 digits, or the deep text of one
// beyond the doubles' range.
QString amplificationLabel(const PosterView& view) {
    if (view.wideAmplification) return QString::fromStdString(view.amplificationText);
    return QString::number(view.amplification, 'g', 15);
}

// The movie's target: the current picture's view, its centre with all the digits the
// picture holds.
movie::MovieRequest targetOf(const Program& program) {
    // The request carries the centre twice, as doubles and as text. In deep precision the text
    // comes from the deep centre, whose digits a double could not hold; otherwise it is the double
    // itself, written exactly.
    const PosterView view = currentPosterView(program);
    movie::MovieRequest request;
    request.xcenter = view.xcenter;
    request.ycenter = view.ycenter;
    request.amplification = amplificationOf(view);
    if (program.deepPrecision()) {
        std::tie(request.xcenterText, request.ycenterText) = deepCentreTexts(program);
    } else {
        request.xcenterText = exactText(view.xcenter);
        request.ycenterText = exactText(view.ycenter);
    }
    return request;
}

}  // namespace

// The target is read once, here, so a picture drawn while the dialog is open does not change the
// movie it asks for.
MovieDialog::MovieDialog(const Program& program, QWidget* parent)
    : JobDialog(parent), target_(targetOf(program)) {
    setWindowTitle(QStringLiteral("Render zoom movie"));
    const movie::MovieSettings defaults;
    targetLabel_ = new QLabel(QStringLiteral("centre %1, %2, amplification %3")
                             .arg(QString::fromStdString(target_.xcenterText),
                                  QString::fromStdString(target_.ycenterText))
                             .arg(amplificationLabel(currentPosterView(program))));
    targetLabel_->setWordWrap(true);
    targetLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The division rounds down, so a side multiplied by kOversize stays within kMaxPosterSide.
    const int side = kMaxPosterSide / movie::kOversize;
    width_ = wholeBox(2, side, defaults.width, QStringLiteral(" px"));
    height_ = wholeBox(2, side, defaults.height, QStringLiteral(" px"));
    fps_ = wholeBox(1, movie::kMaxFps, defaults.fps, QStringLiteral(" fps"));
    // The hold may be zero, but a doubling takes at least 0.01 s, the smallest step that two
    // decimals can show.
    octave_ = secondsBox(0.01, defaults.octaveSeconds);
    hold_ = secondsBox(0, defaults.holdSeconds);
    precision_ = new QComboBox;
    for (const char* name : kPrecisionNames) precision_->addItem(QString::fromUtf8(name));
    // The keyframe folder beside the movie is named from it, a few characters longer.
    const std::string sample = "movie.mp4";
    // The last argument is how many characters the folder's name adds to the movie's: a
    // 15-character folder for the 9-character sample would give 6. The subtraction is unsigned, so
    // the folder's name must not be the shorter one.
    const std::string picture = proposedPosterPath(program, currentPosterView(program), PosterFormat::Png,
                                                   movie::keyframeFolderOf(sample).size() - sample.size());
    // The four characters of the PNG extension give way to four others, so the length reckoned
    // above still holds.
    path_ = new QLineEdit(QString::fromStdString(picture.substr(0, picture.size() - 4) + ".mp4"));
    path_->setToolTip(QStringLiteral(".mp4, .mkv (H.264), .webm (VP9), or a folder for PNG frames; "
                                     "the keyframes are kept beside it in NAME.keyframes"));
    auto* browseButton = new QPushButton(QStringLiteral("Browse…"));
    refusal_ = refusalLabel();
    QDialogButtonBox* buttons = renderButtons(*this);

    // Adding the rows makes the dialog the parent of the fields created above without one, and so
    // their owner.
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Target"), targetLabel_);
    form->addRow(QStringLiteral("Width"), width_);
    form->addRow(QStringLiteral("Height"), height_);
    form->addRow(QStringLiteral("Frame rate"), fps_);
    form->addRow(QStringLiteral("Each doubling"), octave_);
    form->addRow(QStringLiteral("Hold at the end"), hold_);
    form->addRow(QStringLiteral("Precision"), precision_);
    form->addRow(QStringLiteral("File"), fileRow(path_, browseButton));
    form->addRow(refusal_);
    form->addRow(buttons);

    connect(browseButton, &QPushButton::clicked, this, &MovieDialog::browse);
    // Pressing Render only passes the signal on and does not accept the dialog. The controller
    // then calls request() and either shows a refusal here or, once the job starts, hides the
    // dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &MovieDialog::renderRequested);
}

// Lays the fields over a copy of the target and checks nothing: the controller does that with
// movieRequestRefusal.
movie::MovieRequest MovieDialog::request() const {
    movie::MovieRequest request = target_;
    request.path = path_->text().toStdString();
    request.settings.width = width_->value();
    request.settings.height = height_->value();
    request.settings.fps = fps_->value();
    request.settings.octaveSeconds = octave_->value();
    request.settings.holdSeconds = hold_->value();
    // A combo box without a selection has index -1, which becomes 0 here, the Auto entry.
    request.precision = kPrecisions[std::max(0, precision_->currentIndex())];
    return request;
}

void MovieDialog::showRefusal(const QString& text) {
    showRefusalIn(*this, *refusal_, text);
}

void MovieDialog::browse() {
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Movie file"), path_->text(),
                                                        QStringLiteral("Video (*.mp4 *.mkv *.webm)"));
    // A cancelled file dialog returns an empty name, and the path already typed stays.
    if (!chosen.isEmpty()) path_->setText(chosen);
}

}  // namespace quorvane
