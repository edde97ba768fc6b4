#pragma once

#include "snapshots/IBusyState.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace velumo {

// The busy state of the program's windows. While held: an application-wide
// event filter drops every user input event (mouse, wheel, keys, drags,
// touch), the given timers are stopped, and the pointer is the busy
// pointer. Painting goes on. A close of a window, by the window manager or
// asked by the program itself (for instance by a later start), is held back,
// reported by closeHeld() and carried out once the state is left. Leaving restarts the timers that
// were running and posts again, to each receiver, the last pointer enter or leave and the last
// pointer move (without buttons) that were dropped, so that the windows learn where the pointer
// went meanwhile. GUI thread only; enter() and leave() nest.
class BusyState final : public QObject, public IBusyState {
    Q_OBJECT
public:
    explicit BusyState(QList<QTimer*> timers, QObject* parent = nullptr);
    ~BusyState() override;

    void enter() override;
    void leave() override;
    bool held() const { return m_depth > 0; }

signals:
    // A close of `window` came while the state is held and waits for its
    // end; once per window and holding.
    void closeHeld(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a receiver was last told, and not given, about the pointer: its
    // last enter or leave, and its last move after that.
    struct DroppedPointer {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> crossing;
        std::unique_ptr<QEvent> move;
    };
    void keepPointerEvent(QObject* receiver, const QEvent* event);
    void replayPointerEvents();

    QList<QTimer*> m_timers;
    // In the order the receivers first had an event dropped.
    std::vector<DroppedPointer> m_dropped;
    QList<QPointer<QTimer>> m_stopped;
    QList<QPointer<QWidget>> m_closesHeld;
    int m_depth = 0;
};

} // namespace velumo
