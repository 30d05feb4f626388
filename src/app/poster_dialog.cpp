// The poster dialog's fields and their defaults.
#include "app/poster_dialog.h"

#include "app/dialog_parts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <algorithm>
#include <tuple>
#include <utility>

#include "engine/navigation.h"
#include "engine/state.h"
#include "engine/text_forms.h"
#include "export/picture_file.h"

namespace quorvane {
namespace {

// Fills the poster dialog from the program's current picture and turns its fields back into a
// PosterRequest. The constructor takes the view and, in deep precision, the centre texts once;
// request() joins them to whatever the fields hold when it is called, so the program's later moves
// do not reach an open dialog. The request has no format field: the format box acts through the
// extension it writes into the path.
constexpr int kDefaultScale = 4;  // a poster is proposed at four times the picture's size
// The format box's index picks from this array, so kFormatNames must keep the same order and
// length.
constexpr PosterFormat kFormats[] = {PosterFormat::Png, PosterFormat::Bmp, PosterFormat::Npy};
constexpr const char* kFormatNames[] = {"PNG (8-bit RGB)", "BMP (24-bit)", "NPY (iteration counts)"};

QSpinBox* sideBox(int value) {
    auto* box = new QSpinBox;
    // The range comes first: a new QSpinBox stops at 99 and would cut a value such as 3200 down to
    // that.
    box->setRange(1, kMaxPosterSide);
    box->setValue(std::clamp(value, 1, kMaxPosterSide));
    box->setSuffix(QStringLiteral(" px"));
    return box;
}

// The path with the format's extension in place of a poster format's extension it has.
std::string withExtension(const std::string& path, PosterFormat format) {
    // Four characters are cut, so every poster extension must be four long with its dot: "a.png"
    // leaves "a". A path of no poster format stays whole and gets the extension added.
    const std::string base = posterFormatOf(path) ? path.substr(0, path.size() - 4) : path;
    return base + posterExtension(format);
}

}  // namespace

PosterView currentPosterView(const Program& program) {
    const ProgramState& state = program.state();
    // The clamp keeps the index inside ViewTable: anything below 0 reads entry 0, anything above
    // kLastPicture the last entry.
    return posterViewOfEntry(state.ViewTable[std::clamp(entryIndex(state.picture), 0, kLastPicture)]);
}

std::pair<std::string, std::string> deepCentreTexts(const Program& program) {
    const ProgramState& state = program.state();
    const ViewEntry& entry = state.ViewTable[std::clamp(entryIndex(state.picture), 0, kLastPicture)];
    // The flag chooses the axis, true for x and false for y; callers unpack the pair in that
    // order.
    return {withoutLeadingBlanks(deepCentreText(state, entry, deepCentreOf(entry, true), true)),
            withoutLeadingBlanks(deepCentreText(state, entry, deepCentreOf(entry, false), false))};
}

std::string proposedPosterPath(const Program& program, const PosterView& view, PosterFormat format,
                               size_t reserved) {
    const ProgramState& state = program.state();
    const bool deep = program.deepPrecision();
    // Outside deep precision both centre texts stay empty, as do the amplification digits below.
    const auto [xDigits, yDigits] = deep ? deepCentreTexts(program) : std::pair<std::string, std::string>();
    PictureTarget target{program.boxText(Box::Tdirname), program.boxText(Box::Tflname), true};
    if (target.directory.empty() && target.fileName.empty()) target.fileName = "poster";
    // The size the current picture was drawn at, or before the first render the display's.
    const bool drawn = state.scalewidth > 0;
    const PictureView named{state.picture, drawn ? state.scalewidth : program.surface().ScaleWidth(),
                            drawn ? state.scaleheight : program.surface().ScaleHeight(),
                            view.amplification, view.xcenter, view.ycenter, xDigits, yDigits,
                            deep ? posterAmplificationDigits(view) : std::string()};
    // A deep view's name is cut to fit its folder as its picture file's is, so that the
    // poster takes the stem of that picture and of the view file beside it.
    return withExtension(picturePlaceOf(target, named, reserved).path, format);
}

PosterDialog::PosterDialog(const Program& program, QWidget* parent)
    : JobDialog(parent), view_(currentPosterView(program)) {
    setWindowTitle(QStringLiteral("Render poster"));
    deep_ = program.deepPrecision();
    if (deep_) std::tie(xcenterText_, ycenterText_) = deepCentreTexts(program);
    // A surface 800 wide proposes 3200; one of width 0 counts as 1 and proposes 4.
    const int side = kDefaultScale * std::max(1, program.surface().width());
    width_ = sideBox(side);
    height_ = sideBox(kDefaultScale * std::max(1, program.surface().height()));
    format_ = new QComboBox;
    for (const char* name : kFormatNames) format_->addItem(QString::fromUtf8(name));
    // kFormats[0] matches the entry a freshly filled format box selects, so path and box agree at
    // the start.
    path_ = new QLineEdit(QString::fromStdString(proposedPosterPath(program, view_, kFormats[0])));
    auto* browseButton = new QPushButton(QStringLiteral("Browse…"));
    refusal_ = refusalLabel();
    QDialogButtonBox* buttons = renderButtons(*this);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Width"), width_);
    form->addRow(QStringLiteral("Height"), height_);
    form->addRow(QStringLiteral("Format"), format_);
    form->addRow(QStringLiteral("File"), fileRow(path_, browseButton));
    form->addRow(refusal_);
    form->addRow(buttons);

    // Connected only now because filling the box already changes its index from -1 to 0, and
    // formatChosen reads path_, which did not exist then.
    connect(format_, &QComboBox::currentIndexChanged, this, &PosterDialog::formatChosen);
    connect(browseButton, &QPushButton::clicked, this, &PosterDialog::browse);
    connect(buttons, &QDialogButtonBox::accepted, this, &PosterDialog::renderRequested);
}

PosterRequest PosterDialog::request() const {
    return {path_->text().toStdString(), view_, width_->value(), height_->value(), deep_,
            xcenterText_, ycenterText_};
}

void PosterDialog::showRefusal(const QString& text) {
    showRefusalIn(*this, *refusal_, text);
}

// A new format changes the path's extension, and nothing else of it.
void PosterDialog::formatChosen() {
    // A combo box with nothing selected has index -1, which is read here as the first format.
    const PosterFormat format = kFormats[std::max(0, format_->currentIndex())];
    path_->setText(QString::fromStdString(withExtension(path_->text().toStdString(), format)));
}

void PosterDialog::browse() {
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Poster file"), path_->text());
    // A cancelled file dialog returns an empty string, and the path typed before is kept.
    if (!chosen.isEmpty()) path_->setText(chosen);
}

}  // namespace quorvane
