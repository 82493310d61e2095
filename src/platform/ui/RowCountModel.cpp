// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/RowCountModel.h"

namespace vantrel {

// The count changes inside the reset, so attached views re-read it.
void RowCountModel::reset(int rowCount) {
    beginResetModel();
    m_rowCount = rowCount;
    endResetModel();
}

} // namespace vantrel
