// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

/**
 * The process's resident memory size, as the kernel reports it in /proc/self/statm (its second field, in
 * pages). Cheap enough to read twice a second; safe on any thread.
 */
namespace vantrel::ResidentMemory {

/// Resident bytes of this process; none when the kernel's figure cannot be read.
std::optional<quint64> currentBytes();

/// Resident bytes from the text of a statm file and the page size; none for text that is not a statm line.
std::optional<quint64> parseStatm(const QByteArray& statm, quint64 pageSize);

} // namespace vantrel::ResidentMemory
