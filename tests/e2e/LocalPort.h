#pragma once

#include <QtGlobal>

namespace velumo::test {

// A free TCP port on 127.0.0.1 (free when asked; a helper binds it next);
// 0 when none can be had.
quint16 freePort();
// Waits, at most `msec`, until something accepts connections on `port` of
// 127.0.0.1.
bool waitForListener(quint16 port, int msec);

} // namespace velumo::test
