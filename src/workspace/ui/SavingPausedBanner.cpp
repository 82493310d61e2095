// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/SavingPausedBanner.h"

#include "store/SealedDocument.h"
#include "workspace/ui/BannerTextColumn.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace vantrel {

// Tells the clinician why kept data is not reaching the disk, and offers the ways out. Each listed
// document's state signals lead to refresh(), which asks all documents again, words the banner
// after the worst cause found and sets both buttons. The text speaks of one document, but Retry
// and Set Aside work through the whole list. Apart from the text of a failed Set Aside, nothing
// about the causes is stored here.
SavingPausedBanner::SavingPausedBanner(QList<Subject> subjects, QWidget* parent)
    : QFrame(parent), m_subjects(std::move(subjects)), m_title(new QLabel(this)), m_reason(new QLabel(this)),
      m_retry(new QPushButton(QStringLiteral("Retry"), this)),
      m_setAside(new QPushButton(QStringLiteral("Set Aside"), this)) {
    setObjectName(QStringLiteral("savingPausedBanner"));
    QHBoxLayout* row = warningBannerRow(this, m_title, m_reason);
    m_retry->setObjectName(QStringLiteral("retrySaving"));
    row->addWidget(m_retry, 0, Qt::AlignTop); // beside the title, shown where the banner is cut

    m_setAside->setObjectName(QStringLiteral("setAsideUnreadable"));
    row->addWidget(m_setAside, 0, Qt::AlignTop);
    connect(m_retry, &QPushButton::clicked, this, &SavingPausedBanner::retry);
    connect(m_setAside, &QPushButton::clicked, this, [this] {
        // The result is the reason for a failure, so no result leaves an empty text and clears an
        // earlier failure. The refresh is called directly because this text belongs to the banner,
        // and no document signal reports a change to it.
        m_setAsideFailure = SealedDocument::setAsideUnopenable(documents()).value_or(QString());
        refresh();
    });
    for (const Subject& subject : std::as_const(m_subjects)) {
        // The signals are listed as member pointers so that each subject gets the same five
        // connections. A state newly read in refresh() needs its signal here, or the banner goes
        // stale.
        for (void (SealedDocument::*signal)() :
             {&SealedDocument::loadFailureChanged, &SealedDocument::readOnlyNoticeChanged,
              &SealedDocument::saveFailureChanged, &SealedDocument::waitingForKeyChanged,
              &SealedDocument::openingChanged})
            connect(subject.document, signal, this, &SavingPausedBanner::refresh);
    }
    refresh();
}

void SavingPausedBanner::refresh() {
    // Gives the first subject in list order that meets the test, or null. The pointer leads into
    // m_subjects, which stays unchanged after construction.
    const auto first = [this](auto holds) -> const Subject* {
        const auto found = std::find_if(m_subjects.cbegin(), m_subjects.cend(), holds);
        return found == m_subjects.cend() ? nullptr : &*found;
    };
    // Worst first: nothing saved at all, then nothing saved yet, then the last change not saved.
    const Subject* paused = first([](const Subject& s) { return s.document->loadFailure().has_value(); });
    const Subject* readOnly = first([](const Subject& s) { return s.document->readOnlyNotice().has_value(); });
    const Subject* waiting = first([](const Subject& s) { return s.document->isWaitingForKey(); });
    const Subject* failed = first([](const Subject& s) { return s.document->saveFailure().has_value(); });
    // Looked up apart from the causes above: the file that can be set aside need not be the one
    // the title names.
    const Subject* unopenable = first([](const Subject& s) { return s.document->canSetAside(); });
    if (paused) {
        m_title->setText(QStringLiteral("Saving is paused: %1 could not be opened").arg(paused->saved));
        m_reason->setText(*paused->document->openingFailure() +
                          QStringLiteral(" %1 stay in this window until saving works again; nothing is written over "
                                         "%2 meanwhile.")
                              .arg(paused->kept, paused->saved) +
                          (unopenable ? QStringLiteral(" Set Aside keeps the file untouched, renamed to end in "
                                                       ".unreadable, and saving goes on in a new one.")
                                      : QString()) +
                          (m_setAsideFailure.isEmpty() ? QString() : u' ' + m_setAsideFailure));
    } else if (readOnly) {
        // Reached only when no document has a load failure, even if another one is waiting for its
        // key or failed to save.
        m_title->setText(QStringLiteral("Saving is paused in this window"));
        m_reason->setText(*readOnly->document->readOnlyNotice() +
                          QStringLiteral(" %1 changed here stay in this window until then; nothing is written over "
                                         "%2 meanwhile.")
                              .arg(readOnly->kept, readOnly->saved));
    } else if (waiting) {
        m_title->setText(QStringLiteral("Waiting for your keyring"));
        // Here the subject's words open the sentence, so the first letter is raised: "your saved
        // notes" becomes "Your saved notes open, and saving starts, once…". Taking the first
        // letter requires that `saved` is not empty.
        m_reason->setText(
            QStringLiteral("%1 open, and saving starts, once the keyring hands over their encryption key. "
                           "Choose Try Again, then unlock it when your desktop asks for its password.")
                .arg(waiting->saved.at(0).toUpper() + waiting->saved.mid(1)));
    } else if (failed) {
        m_title->setText(QStringLiteral("%1 could not be saved").arg(failed->latest));
        m_reason->setText(*failed->document->saveFailure() +
                          QStringLiteral(" It stays in this window and is saved again with your next change, or now "
                                         "with Retry."));
    }
    // The keyring is asked again only when the clinician chooses it, so it prompts once, not by itself.
    const Subject* retried = paused ? paused : readOnly ? readOnly : waiting ? waiting : failed;
    // The label must match the waiting text, which tells the clinician to choose Try Again. With
    // one document waiting and another with a failed save, waiting wins and the label is Try
    // Again; with a load failure as well, it is Retry.
    m_retry->setText(waiting && !paused && !readOnly ? QStringLiteral("Try Again") : QStringLiteral("Retry"));
    m_retry->setVisible(retried != nullptr);
    m_setAside->setVisible(unopenable != nullptr);
    // Both buttons are disabled while the document they are judged by is being opened, so a second
    // click cannot start over an attempt still running. openingChanged brings them back.
    m_setAside->setEnabled(unopenable && !unopenable->document->isOpening());
    m_retry->setEnabled(retried && !retried->document->isOpening());
    setVisible(paused || readOnly || waiting || failed);
}

QList<SealedDocument*> SavingPausedBanner::documents() const {
    QList<SealedDocument*> documents;
    for (const Subject& subject : m_subjects)
        documents.append(subject.document);
    return documents;
}

// Handles every subject by its own state, not only the one named. With one document waiting for
// its key and another whose save failed, a single click asks for the key and saves the other.
void SavingPausedBanner::retry() {
    for (const Subject& subject : std::as_const(m_subjects)) {
        // The opening states are tested before the save failure, so a document that has both is
        // opened again rather than saved.
        if (subject.document->loadFailure() || subject.document->isWaitingForKey())
            subject.document->tryAgain();
        else if (subject.document->readOnlyNotice())
            subject.document->retryOpening();
        else if (subject.document->saveFailure())
            subject.document->save();
    }
}

} // namespace vantrel
