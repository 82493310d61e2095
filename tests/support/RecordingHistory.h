// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/HistorySnapshotTarget.h"

#include <QList>

namespace vantrel::test {

/// A history that keeps every snapshot the session saves, in order, and stores nothing.
class RecordingHistory final : public HistorySnapshotTarget {
public:
    DictationHistoryItem upsert(const DictationHistoryItem& item) override {
        items.append(item);
        return item;
    }
    QList<DictationHistoryItem> items;
};

} // namespace vantrel::test
