#include "app/accessibility.h"

#include <QAccessibleWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <utility>

#include "app/control_panel_window.h"

namespace quorvane {
namespace {

// The tool tips are rich text (so that Qt wraps them); a description is plain.
QString plainTip(const QWidget* control) {
    return QTextDocumentFragment::fromHtml(control->toolTip()).toPlainText();
}

// A switch is a label clicked like a button: assistive tools see a button whose value is
// its caption ("Yes", "No"; "Double", "Deep") and which they can press.
class AccessibleSwitch final : public QAccessibleWidget {
public:
    explicit AccessibleSwitch(ClickableLabel* label) : QAccessibleWidget(label, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return label()->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction())
            emit label()->clicked();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    ClickableLabel* label() const { return static_cast<ClickableLabel*>(widget()); }
};

QAccessibleInterface* switchFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("quorvane::ClickableLabel") && object && object->isWidgetType())
        return new AccessibleSwitch(static_cast<ClickableLabel*>(object));
    return nullptr;
}

}  // namespace

void installSwitchAccessibility() {
    static bool installed = false;
    if (std::exchange(installed, true)) return;
    QAccessible::installFactory(switchFactory);
}

void nameControlsForAssistiveTools(ControlPanelWindow& panel) {
    for (int i = 0; i < kBoxCount; ++i) {
        QLineEdit* edit = panel.box(static_cast<Box>(i));
        edit->setAccessibleName(QString::fromStdString(Program::boxLabel(static_cast<Box>(i))));
        edit->setAccessibleDescription(plainTip(edit));
    }
    panel.startButton()->setAccessibleName(QStringLiteral("Start"));
    // End's name is its caption, which reads Stop while a render started here runs.
    panel.fileSwitch()->setAccessibleName(QStringLiteral("Save to file"));
    panel.precisionSwitch()->setAccessibleName(QStringLiteral("Precision"));
    for (QWidget* control : {static_cast<QWidget*>(panel.startButton()), static_cast<QWidget*>(panel.endButton()),
                             static_cast<QWidget*>(panel.fileSwitch()), static_cast<QWidget*>(panel.precisionSwitch())})
        control->setAccessibleDescription(plainTip(control));
    panel.messageLine()->setAccessibleName(QStringLiteral("Message"));
}

}  // namespace quorvane
