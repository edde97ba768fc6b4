#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

class QWidget;

namespace velumo {

// "Velumo V<major>.<minor>", from the project version.
QString programVersionText();

// The program's 32 x 32 icon: a right-pointing play triangle shaded from blue
// to violet.
QPixmap programIcon();

// Makes `w` a fixed-size secondary window: close box only, on top of other
// windows, centred on the screen when first shown. Closing it hides it.
void setUpToolWindow(QWidget* w, const QString& objectName, const QString& caption,
                     QSize clientSize);

} // namespace velumo
