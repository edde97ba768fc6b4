#pragma once

namespace velumo {

// Whether a change of the seek slider seeks the main player. The transport
// moves the slider to follow the player under a Guard, and the seek control
// seeks only while none is alive; while the user holds the slider's thumb
// the transport and the play step leave the slider alone. GUI thread only.
class SliderGate {
public:
    // Raised from its making to its end; guards nest.
    class [[nodiscard]] Guard {
    public:
        explicit Guard(SliderGate& gate) : m_gate(gate) { ++m_gate.m_guards; }
        ~Guard() { --m_gate.m_guards; }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        SliderGate& m_gate;
    };

    // A change of the slider now comes from the program, not the user.
    bool guarded() const { return m_guards > 0; }
    Guard guard() { return Guard(*this); }

    // The user holds the slider's thumb.
    bool held() const { return m_held; }
    void setHeld(bool held) { m_held = held; }

private:
    int m_guards = 0;
    bool m_held = false;
};

} // namespace velumo
