/*
 * Sets up fixed-size secondary windows and builds the view window around its own player.
 * setUpToolWindow gives a window a title bar with only a close box, keeps it above other windows,
 * fixes its size and places it at the centre of the primary screen's free area as soon as it is
 * called. TForm2 then lifts the fixed size again, so it alone can be resized, and fills itself
 * with the backend's view of its player.
 */
#include "Unit2.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace velumo {

void setUpToolWindow(QWidget* w, const QString& objectName, const QString& caption,
                     QSize clientSize) {
    w->setObjectName(objectName);
    w->setWindowTitle(caption);
    w->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    // Sets both the minimum and the maximum size to `clientSize`.
    w->setFixedSize(clientSize);
    // Closing only hides the window, so the window and anything it owns survive for the next
    // showing.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    // Without a primary screen the window keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(0, 0), clientSize);
        r.moveCenter(screen->availableGeometry().center());
        w->move(r.topLeft());
    }
}

// The player is created first, in the initialiser, because the view made below needs it.
TForm2::TForm2(IMediaBackend& backend, QWidget* parent)
    : QWidget(parent), m_subPlayer(backend.createPlayer(QStringLiteral("MediaPlayer_sub"))) {
    setUpToolWindow(this, QStringLiteral("Form2"), QStringLiteral("Velumo ビューパネル"),
                    QSize(300, 200));
    // Replaces the limits set by setUpToolWindow so this window can be resized from 300 x 200 down
    // to 100 x 60.
    setMinimumSize(QSize(100, 60));
    setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    resize(300, 200);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlPView"));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    // The backend's view of the sub player is parented to the margin-free panel, so it fills the
    // window.
    QWidget* view = backend.createView(*m_subPlayer, panel);
    view->setObjectName(QStringLiteral("MediaPlayerControl_sub"));
    panelLayout->addWidget(view);
    layout->addWidget(panel);
}

TForm2::~TForm2() = default;

} // namespace velumo
