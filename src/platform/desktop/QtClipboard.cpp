/*
 * Puts images on the application's clipboard and reads them back, refusing a null image and
 * answering a null image when there is no clipboard.
 */
#include "platform/desktop/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace velumo {

bool QtClipboard::setImage(const QImage& image) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || image.isNull())
        return false;
    clipboard->setImage(image);
    return true;
}

QImage QtClipboard::image() const {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->image() : QImage();
}

} // namespace velumo
