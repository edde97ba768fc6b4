#pragma once

#include "playback/PlaybackContext.h"
#include "playback/PlaylistCommands.h"
#include "playback/SliderGate.h"

#include <QObject>
#include <QString>

class QTimer;

namespace velumo {

// Follows the main player while a file plays and moves the playlist on at
// the end of a file. tick() is the handler of the transport timer (100 ms,
// owned by the program and switched on and off by the playlist
// commands); it never seeks and never switches that timer, except that an
// advance over an empty list ends the transport (timer off, nothing
// pending).
//
// The windows learn what to show through the signals, all emitted
// synchronously from tick() on the GUI thread. sliderFollowed() is emitted
// with a guard of the slider gate alive, so that the slider's change handler
// does not turn the move into a seek: connect it directly. It is not
// emitted while the gate says the slider is held.
class Transport : public QObject {
    Q_OBJECT
public:
    struct Deps {
        PlaybackContext context;
        PlaylistCommands& commands;
        // The transport timer.
        QTimer& timer;
        SliderGate& slider;
    };

    explicit Transport(const Deps& deps, QObject* parent = nullptr);

    // One tick: with an advance pending, tries exactly one entry (the one
    // after the playlist's play index, the first after the last); otherwise follows the
    // player and, when its position equals its length exactly, clears it
    // and sets the advance pending. A player without media counts as at its
    // end; a file without a known length (duration 0) never is, except a
    // still picture, which ends once it has played for 5 s of ticks (the
    // timer's interval each) unless the list holds nothing else. While a load
    // of the playlist commands is pending, a tick only asks for the title.
    // The advance's load finishes later: when it fails, the advance is
    // pending again.
    void tick();
    // Next (+1) or Previous (-1): starts the entries one after another in
    // that direction (wrapping around; the playing entry itself comes last,
    // so a list of one starts it again), each once its predecessor's load
    // has failed, until one loads; that one ends a pending advance.
    void step(int direction);

    // The next tick moves the list on (the end of a file was reached, or an
    // advance failed).
    bool advancePending() const { return m_advancePending; }
    void setAdvancePending(bool pending) { m_advancePending = pending; }

signals:
    // The slider's value, in seconds; emitted with the slider guard raised.
    void sliderFollowed(double seconds);
    // The position bar's value, in seconds.
    void barFollowed(double seconds);
    // The current-time box's text (hh:mm:ss) and its hint (the time left).
    void currentTimeWritten(const QString& text, const QString& remainingHint);
    // The window's fixed title is due again; emitted on every tick.
    void titleDue();

private:
    void advance();
    void follow();
    void tryStep();

    Deps m_d;
    PlaybackContext& m_c = m_d.context;
    bool m_advancePending = false;
    // How long the still picture in the player has been shown while
    // playing, in ms of timer ticks.
    int m_stillShownMs = 0;
    int m_stepDirection = 1;
    // Entries a step() may still try.
    int m_stepsLeft = 0;
};

} // namespace velumo
