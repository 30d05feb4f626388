#pragma once
// The pieces the poster and movie dialogs share: a file row with Browse…, the line that
// shows a refusal, the Render and Cancel buttons, and the progress dialog of a job that
// runs beside the windows.

#include <QString>
#include <functional>
#include <memory>

class QDialog;
class QDialogButtonBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QObject;
class QProgressDialog;
class QPushButton;

namespace quorvane {

// The path box beside its Browse… button, in one row.
QHBoxLayout* fileRow(QLineEdit* path, QPushButton* browse);
// A wrapped label for refusals, hidden until one is shown.
QLabel* refusalLabel();
// Render and Cancel: `dialog` is rejected by Cancel; the caller connects Render (accepted).
QDialogButtonBox* renderButtons(QDialog& dialog);
// Shows the refusal in the label and grows the dialog to every wrapped line of it.
void showRefusalIn(QDialog& dialog, QLabel& label, const QString& text);

// Asks, over `dialog`, whether the file at `path` is to be replaced by the new `what`
// ("poster", "movie"), No the default; `replace` runs (in `context`) on Replace.
void askToReplace(QDialog& dialog, const QString& path, const QString& what, QObject* context,
                  std::function<void()> replace);

// A progress dialog beside the windows, shown at once, never closing or resetting itself.
std::unique_ptr<QProgressDialog> jobProgress(const QString& title, const QString& label, int maximum);

}  // namespace quorvane
