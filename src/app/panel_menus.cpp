// The control panel's menu bar: File, View and Help. Every item is one of the program's
// own actions (or a gesture made of them), so that it does exactly what the same clicks
// and typing do.
#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>

#include "app/control_panel_window.h"
#include "app/display_window_widget.h"
#include "app/help_windows.h"
#include "app/movie_controller.h"
#include "app/poster_controller.h"
#include "app/qt_platform.h"

namespace quorvane {
namespace {

// The shortcuts work from both windows. A focused text box still takes Ctrl+C, Ctrl+V and
// Ctrl+X (and its other editing keys) for itself: Qt offers a key to the focused widget
// before it triggers a shortcut, and a text box claims its editing keys.
QAction* addItem(QMenu* menu, const char* name, const QString& text, const QKeySequence& key,
                 const char* tip) {
    // The menu owns the action, so callers need not delete it. An empty key, as About passes,
    // gives it no shortcut.
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    action->setShortcutContext(Qt::ApplicationShortcut);
    action->setStatusTip(QString::fromUtf8(tip));
    action->setToolTip(QString::fromUtf8(tip));
    return action;
}

// The picture as the surface holds it, without the marks drawn over it on the window.
QImage pictureOf(const Surface& surface) {
    // The first QImage only borrows the surface's pixels, four bytes each, so a row 640 wide takes
    // 2560 bytes. Converting to another format makes an image with memory of its own, which the
    // clipboard can keep while the surface is drawn over again.
    return QImage(reinterpret_cast<const uchar*>(surface.pixels()), surface.width(), surface.height(),
                  static_cast<qsizetype>(surface.width()) * 4, QImage::Format_RGBX8888)
        .convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// The panel and both controllers must exist before this runs, because their pointers are taken for
// the connections here. The lambdas read the program only when an item is triggered, so they act
// on the picture and view of that moment.
void QtPlatform::addMenus() {
    QMenuBar* bar = panel_->menuBar();

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    // The renders to a file of their own come first, one item each, the poster the first.
    QAction* poster = addItem(file, "renderPoster", QStringLiteral("Render &poster…"), Qt::CTRL | Qt::Key_P,
                              "Render the current picture at any size into a PNG, BMP or NPY file");
    connect(poster, &QAction::triggered, posters_.get(), &PosterController::openDialog);
    QAction* movie = addItem(file, "renderMovie", QStringLiteral("Render zoom &movie…"), Qt::CTRL | Qt::Key_M,
                             "Make a video that zooms from the start-up view into the current picture");
    // The item needs no disabling while a movie runs: openDialog then raises its progress instead
    // of opening a second dialog.
    connect(movie, &QAction::triggered, movies_.get(), &MovieController::openDialog);
    file->addSeparator()->setObjectName(QStringLiteral("afterRenders"));
    QAction* copyPicture = addItem(file, "copyPicture", QStringLiteral("&Copy picture"), Qt::CTRL | Qt::Key_C,
                                   "Copy the picture to the clipboard as an image");
    connect(copyPicture, &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setImage(pictureOf(program_.surface())); });
    QAction* copyView = addItem(file, "copyView", QStringLiteral("Copy &view"), Qt::CTRL | Qt::SHIFT | Qt::Key_C,
                                "Copy the centre, the amplification and the precision as one line of text");
    connect(copyView, &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setText(QString::fromStdString(program_.viewText())); });
    QAction* pasteView = addItem(file, "pasteView", QStringLiteral("P&aste view"), Qt::CTRL | Qt::SHIFT | Qt::Key_V,
                                 "Type a copied view into the centre and amplification boxes (Start draws it)");
    // The clipboard's text is handed on as it is, and is empty when the clipboard holds none;
    // judging it is left to pasteView.
    connect(pasteView, &QAction::triggered, this,
            [this] { program_.pasteView(QGuiApplication::clipboard()->text().toStdString()); });
    file->addSeparator();
    QAction* quit = addItem(file, "quit", QStringLiteral("&Quit"), Qt::CTRL | Qt::Key_Q,
                            "End the program, as End does");
    // Takes the same path as the ending signals in main: the program is asked to close, and the
    // event loop is left only when programEnded arrives.
    connect(quit, &QAction::triggered, this, [this] { program_.closeWindow(); });

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    QAction* back = addItem(view, "back", QStringLiteral("&Back"), Qt::ALT | Qt::Key_Left,
                            "Draw the picture before this one in the history");
    connect(back, &QAction::triggered, this, [this] { program_.goBack(); });
    QAction* forward = addItem(view, "forward", QStringLiteral("&Forward"), Qt::ALT | Qt::Key_Right,
                               "Draw the picture after this one in the history");
    connect(forward, &QAction::triggered, this, [this] { program_.goForward(); });
    view->addSeparator();
    QAction* zoomIn = addItem(view, "zoomIn", QStringLiteral("Zoom &in"), QKeySequence::ZoomIn,
                              "Draw the view around its centre at twice the amplification");
    // The sign gives the direction: 1 doubles the amplification, and -1 below halves it.
    connect(zoomIn, &QAction::triggered, this, [this] { program_.zoomAroundCentre(1); });
    QAction* zoomOut = addItem(view, "zoomOut", QStringLiteral("Zoom &out"), QKeySequence::ZoomOut,
                               "Draw the view around its centre at half the amplification");
    connect(zoomOut, &QAction::triggered, this, [this] { program_.zoomAroundCentre(-1); });
    view->addSeparator();
    QMenu* precision = view->addMenu(QStringLiteral("&Precision"));
    precision->setObjectName(QStringLiteral("precision"));
    // An action group is exclusive by default, so checking one precision unchecks the other.
    auto* precisions = new QActionGroup(precision);
    for (const bool deep : {false, true}) {
        const QString caption = QString::fromLatin1(Program::precisionCaption(deep));
        QAction* choice = precision->addAction(caption);
        choice->setObjectName(QStringLiteral("precision") + caption);
        choice->setCheckable(true);
        choice->setActionGroup(precisions);
        // showPrecisionInMenu compares this value with the program's precision to find the item to
        // check.
        choice->setData(deep);
        connect(choice, &QAction::triggered, this, [this, deep] {
            // Choosing the item that is already checked triggers it too. LDeep_Click is not told
            // which precision is wanted and serves both directions, so it may be called only when
            // the program's precision differs from the chosen one.
            if (program_.deepPrecision() != deep) program_.LDeep_Click();
        });
    }
    // Must be set before the next call, which goes through this menu's actions to check the
    // current precision.
    precisionMenu_ = precision;
    showPrecisionInMenu();

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    QAction* manual = addItem(help, "manual", QStringLiteral("&Manual"), QKeySequence::HelpContents,
                              "Show the program's manual page");
    connect(manual, &QAction::triggered, this, [this] { showManual(); });
    QAction* about = addItem(help, "about", QStringLiteral("&About Quorvane"), {},
                             "The program's version and licence");
    connect(about, &QAction::triggered, this, [this] { showAbout(panel_.get()); });

    panel_->placeMenuBar();
}

// Brings the check marks in line with the program, whichever way its precision was changed. In
// deep precision the item holding false is unchecked and the one holding true checked. setChecked
// does not emit triggered, so this cannot call LDeep_Click in turn.
void QtPlatform::showPrecisionInMenu() {
    for (QAction* choice : precisionMenu_->actions())
        choice->setChecked(choice->data().toBool() == program_.deepPrecision());
}

void QtPlatform::showManual() {
    // The window is made at the first request and kept, so later requests show the same one.
    if (!manual_) manual_ = std::make_unique<ManualWindow>();
    manual_->show();
    // Showing a window that is already open does not bring it forward: raise puts it above the
    // others, and activateWindow asks for the keyboard focus.
    manual_->raise();
    manual_->activateWindow();
}

}  // namespace quorvane
