#pragma once

#include "IMediaBackend.h"
#include "IMediaPlayer.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

namespace velumo {

// A media player that knows a fixed set of media by path. Loads of any
// other path fail. Time moves only when a test says so.
class FakeMediaPlayer final : public IMediaPlayer {
public:
    struct Media {
        MediaTime duration = 0;
        QSizeF videoSize;
    };

    // Registers `path` as loadable media.
    void addMedia(const QString& path, MediaTime duration, QSizeF videoSize = {320, 240});

    // Moves the position as playing would; at or past the end the position
    // is the duration exactly.
    void advance(MediaTime delta);
    void playToEnd();

    bool load(const QString& path) override;
    QString fileName() const override { return m_fileName; }
    void play() override;
    void stop() override;
    void clear() override;
    MediaState state() const override { return m_state; }
    MediaTime duration() const override { return m_loaded ? m_media.duration : 0; }
    MediaTime currentTime() const override { return m_loaded ? m_position : 0; }
    void setCurrentTime(MediaTime t) override;
    QSizeF videoSize() const override { return m_loaded ? m_media.videoSize : QSizeF(); }
    float volume() const override { return m_loaded ? m_volume : 1.0f; }
    void setVolume(float v) override;

    // When above 0, the player keeps volumes as the nearest multiple of it
    // (as a back end with coarser steps would).
    float volumeStep = 0.0f;

    QStringList loads; // every path given to load(), in order
    int seekCount = 0;

private:
    QHash<QString, Media> m_known;
    bool m_loaded = false;
    Media m_media;
    QString m_fileName;
    MediaState m_state = MediaState::Unavailable;
    MediaTime m_position = 0;
    float m_volume = 1.0f;
};

// Backend handing out FakeMediaPlayers; views are plain widgets.
class FakeMediaBackend final : public IMediaBackend {
public:
    std::unique_ptr<IMediaPlayer> createPlayer(const QString& name) override;
    QWidget* createView(IMediaPlayer& player, QWidget* parent) override;

    // The players made so far, by name; owned by whoever asked for them.
    QHash<QString, FakeMediaPlayer*> players;
};

} // namespace velumo
