/*
 * Builds what the Help menu shows: a read-only, fixed-pitch page of the manual text, and a box
 * with the version and licence. The manual window outlives its closing and can be shown again,
 * while each about box is made afresh and deletes itself once closed. Neither waits for an answer,
 * so control returns to the caller at once.
 */
#include "app/help_windows.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

#include "version.h"

namespace quorvane {

ManualWindow::ManualWindow() {
    setWindowTitle(QStringLiteral("Quorvane manual"));
    setObjectName(QStringLiteral("manual"));
    page_ = new QPlainTextEdit(this);
    page_->setObjectName(QStringLiteral("manualPage"));
    page_->setReadOnly(true);
    page_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    page_->setLineWrapMode(QPlainTextEdit::NoWrap);
    page_->setPlainText(QString::fromUtf8(kManualText));
    page_->setAccessibleName(QStringLiteral("Manual"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close only hides the window, as it has no delete-on-close attribute: QtPlatform::showManual
    // shows the same one again.
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(page_);
    layout->addWidget(buttons);
    // Wide enough for the page's lines, as tall as a good part of the screen allows.
    const QFontMetrics metrics(page_->font());
    QSize wanted(metrics.horizontalAdvance(QLatin1Char('m')) * 84, metrics.lineSpacing() * 40);
    if (const QScreen* shown = screen()) wanted = wanted.boundedTo(shown->availableGeometry().size() * 0.9);
    resize(wanted);
}

QString aboutText() {
    return QStringLiteral("<p><b>Quorvane</b> %1</p>"
                          "<p>A small, fast explorer of escape-time fractal pictures.</p>"
                          "<p>Licence: %2. Quorvane is free software: you can "
                          "redistribute it and/or modify it under the terms of the GNU General "
                          "Public License as published by the Free Software Foundation, either "
                          "version 3 of the License, or (at your option) any later version. It "
                          "comes with no warranty; the LICENSE file holds the licence's text.</p>")
        .arg(QString::fromLatin1(kVersion), QString::fromLatin1(kLicence));
}

// Shown without a modal loop of its own: opened from a render's event pump, a modal box
// would hold the render until it is closed.
void showAbout(QWidget* parent) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About Quorvane"), aboutText(),
                                QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("about"));
    // Nobody keeps a pointer to the box, so closing it has to free it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

}  // namespace quorvane
