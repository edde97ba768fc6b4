#pragma once

#include <QList>
#include <QTimer>

namespace velumo {

// The program's timers, owned by the program and connected there to the
// features they drive. A snapshot command holds them all while it waits for
// pictures.
// GUI thread only.
struct ProgramTimers {
    ProgramTimers() {
        transport.setInterval(100);
        meter.setInterval(100);
        step.setInterval(500);
        preview.setInterval(500);
        seekPreview.setInterval(500);
    }
    ProgramTimers(const ProgramTimers&) = delete;
    ProgramTimers& operator=(const ProgramTimers&) = delete;

    QList<QTimer*> all() { return {&transport, &meter, &step, &preview, &seekPreview}; }

    QTimer transport;   // follows the main player (100 ms)
    QTimer meter;       // reads the output level for the level bars (100 ms)
    QTimer step;        // the play step (500 ms)
    QTimer preview;     // the list-hover preview's time (500 ms)
    QTimer seekPreview; // the seek preview's time (500 ms)
};

} // namespace velumo
