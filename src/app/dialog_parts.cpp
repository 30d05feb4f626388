// The dialogs' shared pieces.
#include "app/dialog_parts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace quorvane {
namespace {

// A path as a label shows it: it may break after every "/" and ".", so that a long one wraps
// within the screen rather than running past its edge (a zero width space marks the chance).
QString breakablePath(const QString& path) {
    QString shown;
    for (const QChar c : path) {
        shown += c;
        if (c == QLatin1Char('/') || c == QLatin1Char('.')) shown += QChar(0x200B);
    }
    return shown;
}

}  // namespace

QHBoxLayout* fileRow(QLineEdit* path, QPushButton* browse) {
    // Wide enough for a long path, but never so wide that the dialog runs off a small screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    path->setMinimumWidth(screen ? std::clamp(screen->availableGeometry().width() - 260, 120, 360) : 360);
    auto* row = new QHBoxLayout;
    row->addWidget(path);
    row->addWidget(browse);
    return row;
}

QLabel* refusalLabel() {
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->hide();
    return label;
}

QDialogButtonBox* renderButtons(QDialog& dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Render"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

void showRefusalIn(QDialog& dialog, QLabel& label, const QString& text) {
    label.setText(text);
    label.show();
    // A wrapped label's height follows its width, which the dialog's own size does not
    // track: grow the dialog to what its rows need at its present width.
    dialog.layout()->activate();
    const int needed = dialog.layout()->totalHeightForWidth(dialog.width());
    if (needed > dialog.height()) dialog.resize(dialog.width(), needed);
}

void askToReplace(QDialog& dialog, const QString& path, const QString& what, QObject* context,
                  std::function<void()> replace) {
    auto* ask = new QMessageBox(QMessageBox::Question, QStringLiteral("Replace file?"),
                                QStringLiteral("This file already exists. Replace it with the new "
                                               "%1? It stays as it is until the new %1 is "
                                               "complete.").arg(what),
                                QMessageBox::Yes | QMessageBox::No, &dialog);
    ask->setInformativeText(breakablePath(path));
    ask->setObjectName(QStringLiteral("replaceQuestion"));
    ask->setDefaultButton(QMessageBox::No);
    ask->button(QMessageBox::Yes)->setText(QStringLiteral("Replace"));
    ask->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(ask, &QMessageBox::finished, context, [replace = std::move(replace)](int answer) {
        if (answer == QMessageBox::Yes) replace();
    });
    ask->open();
}

std::unique_ptr<QProgressDialog> jobProgress(const QString& title, const QString& label, int maximum) {
    auto progress = std::make_unique<QProgressDialog>(label, QStringLiteral("Cancel"), 0, maximum);
    progress->setWindowTitle(title);
    progress->setWindowModality(Qt::NonModal);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(0);
    progress->setValue(0);
    progress->show();
    return progress;
}

}  // namespace quorvane
