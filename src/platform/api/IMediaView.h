#pragma once

#include "platform/api/IMediaPlayer.h"

#include <QImage>
#include <QObject>
#include <QSize>

class QWidget;

namespace velumo {

// Shows the picture of one player on screen, black where there is none.
// Lives on the GUI thread. The widget is owned by its Qt parent; this object
// is the widget itself or lives as long as it (delete the widget to end
// both). Player and view may be destroyed in either order.
class IMediaView : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~IMediaView() override = default;

    // The widget to place in a layout; never null.
    virtual QWidget* widget() = 0;

    // The widget is shown on screen (visible with all its parents).
    virtual bool isShown() const = 0;
    // The widget's size in device pixels.
    virtual QSize pixelSize() const = 0;

    // What the view shows now, at the widget's size in device pixels; black
    // where there is no picture. Never null.
    virtual QImage grab() = 0;

    // The player shown; null once it has been destroyed.
    virtual IMediaPlayer* player() const = 0;

    // The serial of the last seek whose frame this view has drawn since the
    // current media was loaded (0 if none).
    virtual SeekSerial lastDrawnSeek() const = 0;

signals:
    // The view has drawn, on screen, the first frame after the player's
    // seekFinished(serial). Only while the widget is visible: a hidden view
    // draws nothing (use IMediaPlayer::renderFrame() for hidden players).
    void seekFrameDrawn(velumo::SeekSerial serial);
    // A new video frame has been drawn.
    void frameDrawn();
};

} // namespace velumo
