#pragma once
// What the controller of a job beside the windows needs of the job's dialog: Render
// pressed, and a refusal shown in the dialog.

#include <QDialog>
#include <QString>

namespace quorvane {

class JobDialog : public QDialog {
    Q_OBJECT

public:
    using QDialog::QDialog;

    // Shows why the request was refused; the dialog stays open.
    virtual void showRefusal(const QString& text) = 0;

signals:
    // Render was pressed: the request is to be checked, and the dialog closed once it runs.
    void renderRequested();
};

}  // namespace quorvane
