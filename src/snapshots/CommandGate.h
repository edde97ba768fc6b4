#pragma once

#include <QObject>

namespace velumo {

// Whether a snapshot command runs. The Snap button's snapshots and the Chapt
// button's continuous and chapter runs share the snapshot player, the frame
// source and the busy state, so one of them runs at a time: a command takes
// the gate when it starts and gives it back when it ends (its finished()),
// the snapshot player's load included; a command that cannot take it is
// refused and does nothing. GUI thread only.
class CommandGate : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Takes the gate for a command starting now; false, and nothing
    // changed, while another command holds it.
    bool take() {
        if (m_held)
            return false;
        m_held = true;
        emit heldChanged(true);
        return true;
    }
    // The command that took the gate has ended.
    void release() {
        if (!m_held)
            return;
        m_held = false;
        emit heldChanged(false);
    }
    bool held() const { return m_held; }

signals:
    void heldChanged(bool held);

private:
    bool m_held = false;
};

} // namespace velumo
