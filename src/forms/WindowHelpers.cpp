/*
 * Shared helpers for the program's windows: the version caption, an icon painted at run time, and
 * one routine that gives every secondary window the same flags, size and centred position.
 */
#include "forms/WindowHelpers.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWidget>

namespace velumo {

QString programVersionText() {
    // VELUMO_VERSION must expand to a string literal, since it is joined to the prefix at compile
    // time.
    return QStringLiteral("Velumo V" VELUMO_VERSION);
}

QPixmap programIcon() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(6, 3);
    triangle.lineTo(29, 16);
    triangle.lineTo(6, 29);
    triangle.closeSubpath();
    QLinearGradient g(6, 3, 29, 29);
    g.setColorAt(0.0, QColor(0x30, 0x60, 0xE0));
    g.setColorAt(1.0, QColor(0x90, 0x40, 0xD0));
    p.fillPath(triangle, g);
    return pm;
}

void setUpToolWindow(QWidget* w, const QString& objectName, const QString& caption,
                     QSize clientSize) {
    w->setObjectName(objectName);
    w->setWindowTitle(caption);
    // CustomizeWindowHint drops the default title buttons, so only the title and the close box
    // remain.
    w->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    w->setFixedSize(clientSize);
    // Closing only hides the window, so its owner can show the same object again.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    // With no primary screen the window is left at its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(0, 0), clientSize);
        r.moveCenter(screen->availableGeometry().center());
        w->move(r.topLeft());
    }
}

} // namespace velumo
