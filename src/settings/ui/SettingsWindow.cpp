// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/SettingsWindow.h"

#include <QVBoxLayout>

namespace vantrel {

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent, Qt::Window), m_tabs(new QTabWidget(this)) {
    setWindowTitle(tr("Settings"));
    setObjectName(QStringLiteral("settingsWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    resize(640, 480);
}

} // namespace vantrel
