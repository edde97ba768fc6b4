#pragma once

#include "platform/api/IDesktopControls.h"

#include <QList>

namespace velumo {

// Desktop controls that keep what is published, as the bus would show it,
// and count what would be announced. Requests are made by emitting the
// interface's signals.
class FakeDesktopControls final : public IDesktopControls {
    Q_OBJECT
public:
    void publishStatus(DesktopStatus s) override {
        if (status != s) {
            status = s;
            statuses.append(s);
            ++announcements;
        }
    }
    void publishTrack(const DesktopTrack& t) override {
        if (t.path.isEmpty() && track.path.isEmpty())
            return;
        track = t;
        tracks.append(t);
        ++announcements;
    }
    void publishVolume(double level) override {
        if (volume != level) {
            volume = level;
            ++announcements;
        }
    }
    void publishRate(double r) override {
        if (rate != r) {
            rate = r;
            ++announcements;
        }
    }
    void publishAbilities(const DesktopAbilities& a) override {
        if (!(abilities == a)) {
            abilities = a;
            ++announcements;
        }
    }
    void publishSeek(MediaTime position) override { seeks.append(position); }
    void publishFullScreen(bool on) override {
        if (fullScreen != on) {
            fullScreen = on;
            ++announcements;
        }
    }
    void setPositionSource(std::function<MediaTime()> source) override {
        m_positionSource = std::move(source);
    }

    // The position as the desktop would read it.
    MediaTime position() const { return m_positionSource ? m_positionSource() : 0; }

    DesktopStatus status = DesktopStatus::Stopped;
    QList<DesktopStatus> statuses; // every announced status, in order
    DesktopTrack track;
    QList<DesktopTrack> tracks; // every announced track, in order
    double volume = 1.0;        // as shown before the first publishVolume()
    double rate = 1.0;
    DesktopAbilities abilities;
    QList<MediaTime> seeks;
    bool fullScreen = false;
    int announcements = 0;

private:
    std::function<MediaTime()> m_positionSource;
};

} // namespace velumo
