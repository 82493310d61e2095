// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Log.h"
#include "core/Settings.h"
#include "workspace/ui/ApplicationShell.h"

#include <QApplication>

#include <clocale>

int main(int argc, char* argv[]) {
    vantrel::log::installQtMessageFilter();
    QApplication app(argc, argv);
    // QApplication adopts the environment's locale; keep numbers with a full stop everywhere.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setOrganizationName(QStringLiteral("Vantrel"));
    QApplication::setDesktopFileName(QStringLiteral("com.vantrel.Vantrel"));
    Q_INIT_RESOURCE(resources);

    vantrel::ApplicationShell shell(vantrel::Settings::shared());
    shell.start();
    return app.exec();
}
