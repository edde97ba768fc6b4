#pragma once

namespace velumo {

// The program's busy state while a snapshot command waits for a picture:
// while held, no user input reaches the program's windows, no program timer
// runs and the pointer shows that the program is busy; the windows keep
// repainting. GUI thread only; calls nest.
class IBusyState {
public:
    virtual ~IBusyState() = default;
    virtual void enter() = 0;
    virtual void leave() = 0;
};

// Holds the busy state for its own lifetime.
class BusyHold {
public:
    explicit BusyHold(IBusyState& busy) : m_busy(&busy) { m_busy->enter(); }
    ~BusyHold() { release(); }
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;
    void release() {
        if (m_busy)
            m_busy->leave();
        m_busy = nullptr;
    }

private:
    IBusyState* m_busy;
};

} // namespace velumo
