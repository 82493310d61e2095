// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/DictationHistoryStore.h"

#include <QStringList>
#include <QTest>

namespace vantrel::test {

/// The titles of the store's items, in its order.
inline QStringList titles(const DictationHistoryStore& store) {
    QStringList result;
    for (const DictationHistoryItem& item : store.headers())
        result.append(item.title);
    return result;
}

/// Waits until the store has opened its file and every save it was asked for has reported back.
inline void settle(const DictationHistoryStore& store) {
    QVERIFY(QTest::qWaitFor([&] { return !store.isLoading() && !store.isSaving(); }, 60000));
}

} // namespace vantrel::test
