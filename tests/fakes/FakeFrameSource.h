#pragma once

#include "platform/api/IFrameSource.h"
#include "snapshots/IBusyState.h"

#include <QList>

#include <functional>

namespace velumo {

// Answers each request from the event loop: a seek request seeks the player
// (which reports the target as its position), and the picture is made by
// `picture` (by default filled with pictureColour(position); black when the
// media has no video). With `autoAnswer` off the test calls answer() itself.
// As the real source, a request whose player loads or drops media before
// its answer ends with cancelled() instead.
class FakeFrameSource final : public IFrameSource {
    Q_OBJECT
public:
    // A colour that differs for every whole second of `position`.
    static QColor pictureColour(MediaTime position);

    bool start(const Request& request) override;
    bool busy() const override { return m_running; }
    void cancel() override;

    // Delivers the running request's picture now.
    void answer();
    // Ends the running request as a change of media would.
    void cancelAsMediaChanged();

    bool autoAnswer = true;
    bool refuse = false;
    // Runs when a request has been started, before its picture is made.
    std::function<void(const Request&)> onStart;
    std::function<QImage(const Request&, MediaTime position)> picture;
    QList<Request> requests;

private:
    void finish();

    bool m_running = false;
    MediaTime m_position = 0;
    QMetaObject::Connection m_dropped;
    QMetaObject::Connection m_loaded;
};

// Counts how often and how deeply the busy state is held.
class FakeBusyState final : public IBusyState {
public:
    void enter() override {
        ++depth;
        ++entries;
    }
    void leave() override { --depth; }

    int depth = 0;
    int entries = 0;
};

} // namespace velumo
