// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Result.h"
#include "store/StoredSession.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace vantrel {

/**
 * The history file's plaintext, a compact JSON array of the sessions, as the sessions' forms: read without
 * decoding it whole, and written without joining it. A file with white space in it reads as well; its
 * sessions' forms are made compact.
 */
namespace HistoryPlaintext {

/**
 * The sessions of `plaintext` in its order, each a slice of it. Strict: any bad item fails the whole array.
 * The sessions share the plaintext's buffer, which is wiped when the last of them goes (and at once when
 * reading fails), unless a copy of `plaintext` still shares it then.
 */
Result<QList<StoredSession>> sessions(QByteArray plaintext);
/// The plaintext of `sessions` as the parts it joins: brackets, forms and the commas between them.
QList<QByteArrayView> parts(const QList<StoredSession>& sessions);

} // namespace HistoryPlaintext

} // namespace vantrel
