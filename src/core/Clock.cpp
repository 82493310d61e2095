// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Clock.h"

namespace vantrel {

namespace {

// Backs Clock::system() with one shared, stateless clock that reads UTC.
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

} // namespace

const Clock& Clock::system() {
    // Built once, on the first call, even when threads race.
    static const SystemClock clock;
    return clock;
}

} // namespace vantrel
