#pragma once
// The poster dialog: width, height, format and path of a poster of the current picture's
// view, prefilled from that picture (its size times four, its file name with the view's
// suffix and the format's extension).

#include <cstddef>
#include <string>
#include <utility>

#include "app/job_dialog.h"
#include "export/poster_file.h"
#include "ui/program.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace quorvane {

class PosterDialog final : public JobDialog {
    Q_OBJECT

public:
    PosterDialog(const Program& program, QWidget* parent = nullptr);

    // The poster the fields ask for.
    PosterRequest request() const;
    void showRefusal(const QString& text) override;

    QSpinBox* widthBox() const { return width_; }
    QSpinBox* heightBox() const { return height_; }
    QComboBox* formatBox() const { return format_; }
    QLineEdit* pathBox() const { return path_; }

private:
    void formatChosen();
    void browse();

    PosterView view_;
    // With the precision switch on "Deep": the poster is deep, about this centre.
    bool deep_ = false;
    std::string xcenterText_, ycenterText_;
    QSpinBox* width_ = nullptr;
    QSpinBox* height_ = nullptr;
    QComboBox* format_ = nullptr;
    QLineEdit* path_ = nullptr;
    QLabel* refusal_ = nullptr;
};

// The view of the program's current picture.
PosterView currentPosterView(const Program& program);
// The current picture's deep centre texts, without their leading blank.
std::pair<std::string, std::string> deepCentreTexts(const Program& program);
// The path the dialog proposes: the picture file's path for the view (its centre cut short
// where the name, and `reserved` characters more, would be longer than the folder takes),
// with the format's extension.
std::string proposedPosterPath(const Program& program, const PosterView& view, PosterFormat format,
                               size_t reserved = 0);

}  // namespace quorvane
