/*
 * A clock that always reports the test-settable `time` instead of the wall clock.
 */
#pragma once

#include "platform/api/IClock.h"

namespace velumo {

class FakeClock final : public IClock {
public:
    QDateTime now() const override { return time; }
    QDateTime time = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
};

} // namespace velumo
