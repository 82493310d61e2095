// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MailLauncher.h"

#include <QPointer>
#include <QProcess>

#include <memory>

namespace vantrel {

void openMailDraft(const QUrl& mailto, QObject* context, std::function<void(bool opened)> done) {
    // Not a child of `context`: closing the window must not kill a mail program the launcher waits on.
    auto* launcher = new QProcess();
    auto report = std::make_shared<std::function<void(bool)>>(
        [guard = QPointer<QObject>(context), done = std::move(done)](bool opened) {
            if (guard)
                done(opened);
        });
    auto once = [report](bool opened) {
        if (auto pending = std::exchange(*report, nullptr))
            pending(opened);
    };
    QObject::connect(launcher, &QProcess::finished, launcher, [launcher, once](int code, QProcess::ExitStatus status) {
        once(status == QProcess::NormalExit && code == 0);
        launcher->deleteLater();
    });
    QObject::connect(launcher, &QProcess::errorOccurred, launcher, [launcher, once](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        once(false);
        launcher->deleteLater();
    });
    // Its output may repeat the link, which holds the note.
    launcher->setStandardOutputFile(QProcess::nullDevice());
    launcher->setStandardErrorFile(QProcess::nullDevice());
    launcher->start(QStringLiteral("xdg-email"), {mailto.toString(QUrl::FullyEncoded)});
}

} // namespace vantrel
