#pragma once
// Help > Manual: the program's manual page in a window of its own; Help > About: the
// version and the licence.

#include <QWidget>

class QPlainTextEdit;

namespace quorvane {

// The manual page rendered as text when the program was built.
extern const char* const kManualText;

class ManualWindow final : public QWidget {
    Q_OBJECT

public:
    ManualWindow();
    QPlainTextEdit* page() const { return page_; }

private:
    QPlainTextEdit* page_ = nullptr;
};

// The About box's text: the program, its version and its licence.
QString aboutText();
void showAbout(QWidget* parent);

}  // namespace quorvane
