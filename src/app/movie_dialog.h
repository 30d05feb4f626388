#pragma once
// The zoom movie dialog: a movie from the start-up view into the current picture, its
// frame size, frame rate, seconds per doubling and of the held end, precision and file,
// prefilled from that picture (its view with all its digits, a file named as its picture
// file with .mp4).

#include <string>

#include "app/job_dialog.h"
#include "export/movie/movie_writer.h"
#include "ui/program.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace quorvane {

class MovieDialog final : public JobDialog {
    Q_OBJECT

public:
    MovieDialog(const Program& program, QWidget* parent = nullptr);

    // The movie the fields ask for.
    movie::MovieRequest request() const;
    void showRefusal(const QString& text) override;

    QLabel* targetLabel() const { return targetLabel_; }
    QSpinBox* widthBox() const { return width_; }
    QSpinBox* heightBox() const { return height_; }
    QSpinBox* fpsBox() const { return fps_; }
    QDoubleSpinBox* octaveBox() const { return octave_; }
    QDoubleSpinBox* holdBox() const { return hold_; }
    QComboBox* precisionBox() const { return precision_; }
    QLineEdit* pathBox() const { return path_; }

private:
    void browse();

    movie::MovieRequest target_;  // the target's view, as the picture has it
    QLabel* targetLabel_ = nullptr;
    QSpinBox* width_ = nullptr;
    QSpinBox* height_ = nullptr;
    QSpinBox* fps_ = nullptr;
    QDoubleSpinBox* octave_ = nullptr;
    QDoubleSpinBox* hold_ = nullptr;
    QComboBox* precision_ = nullptr;
    QLineEdit* path_ = nullptr;
    QLabel* refusal_ = nullptr;
};

}  // namespace quorvane
