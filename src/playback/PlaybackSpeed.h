#pragma once

#include "platform/api/IMediaPlayer.h"
#include "playback/PlaybackContext.h"

#include <QList>
#include <QObject>
#include <QString>

namespace velumo {

class IDesktopControls;

// The playback speed of the main player for the session: set from the menu
// (menuValues()), stepped by the keys (faster(), slower(), reset()) and by
// the desktop's controls. It stays from file to file (applied again after
// every load of the player, since each load starts at 1) and is not saved.
// GUI thread only; the player must outlive this object.
class PlaybackSpeed : public QObject {
    Q_OBJECT
public:
    static constexpr double kStep = 0.25;
    static constexpr double kMin = IMediaPlayer::kMinSpeed; // 0.25
    static constexpr double kMax = IMediaPlayer::kMaxSpeed; // 4

    // Sets the context's main player.
    explicit PlaybackSpeed(const PlaybackContext& context, QObject* parent = nullptr);

    // The speeds the menu offers: 0.5, 0.75, 1, 1.25, 1.5, 2.
    static const QList<double>& menuValues();

    double value() const { return m_speed; }
    // "×1.5" while the speed is not 1; empty at 1.
    QString label() const;

    // Sets the speed (clamped to kMin..kMax, NaN ignored) and gives it to the
    // player at once when it holds media.
    void set(double speed);
    // One step of kStep up or down (from between two steps, to the next
    // step in that direction), within kMin..kMax.
    void faster();
    void slower();
    // Back to 1.
    void reset();

signals:
    // The speed changed; `label` as label().
    void changed(double speed, const QString& label);

private:
    IMediaPlayer& m_player;
    double m_speed = 1.0;
};

// Ties the speed to the desktop's player controls: their Rate shows it and
// setting their Rate sets it. Both must outlive the connections (they end
// when either is destroyed).
void bindDesktopRate(PlaybackSpeed& speed, IDesktopControls& desktop);

} // namespace velumo
