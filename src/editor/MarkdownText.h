// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringView>

/// Small text helpers shared by the markdown test and the renderer.
namespace vantrel::markdown {

/// `text` without the spaces and tabs at either end (line breaks and other white space stay).
QStringView trimSpacesAndTabs(QStringView text);

} // namespace vantrel::markdown
