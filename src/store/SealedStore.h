// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Observable.h"
#include "store/SealedDocument.h"

#include <QString>

#include <optional>

namespace vantrel {

/**
 * A store whose items live in one sealed file (the history, the smart edits): its SealedDocument's life as
 * the store's own state and signals, so views follow the file through the store. The store owns the document,
 * as its last member so the document finishes its writes before the items go, and hands it over with
 * follow() from its constructor. A save's end (saveFinished) is the store's to tell. GUI thread only.
 */
class SealedStore : public ObservableObject {
    Q_OBJECT

public:
    /// Why the file could not be opened; while set, saving is paused.
    const std::optional<QString>& loadFailure() const { return m_document->loadFailure(); }
    /// Why this window does not save the file: another one does. While set, saving is paused.
    const std::optional<QString>& readOnlyNotice() const { return m_document->readOnlyNotice(); }
    /// Why the last save did not reach the disk; none once a save succeeds.
    const std::optional<QString>& saveFailure() const { return m_document->saveFailure(); }
    /// Set when the file was opened from its backup copy because it was missing.
    const std::optional<QString>& recoveryNotice() const { return m_document->recoveryNotice(); }
    /// The keyring did not hand over the key in time; saves wait until tryAgain().
    bool isWaitingForKey() const { return m_document->isWaitingForKey(); }
    /// Changes in memory only that no running save brings to disk (see SealedDocument).
    bool holdsUnsavedChanges() const { return m_document->holdsUnsavedChanges(); }
    /// Until the file has opened.
    bool isLoading() const { return m_document->isOpening(); }
    /// Whether a save asked for has not reported back yet.
    bool isSaving() const { return m_document->isSaving(); }
    /// Opens the file again while saving is paused; what was changed meanwhile is then saved with it.
    void retryOpening() { m_document->retryOpening(); }
    /// Asks the keyring again for what it declined, and opens the file again (SealedDocument::tryAgain()).
    void tryAgain() { m_document->tryAgain(); }
    /// Blocks until the file is open and every save asked for is on disk: the end of the application.
    void finishSaving() { m_document->finishSaving(); }
    /// The file's life, for the window's saving banner and the quit question.
    SealedDocument& document() { return *m_document; }

Q_SIGNALS:
    void loadingChanged();
    void loadFailureChanged();
    void readOnlyNoticeChanged();
    void saveFailureChanged();
    void recoveryNoticeChanged();
    void waitingForKeyChanged();
    /// holdsUnsavedChanges() may have changed.
    void unsavedChangesChanged();
    /// A save ended: written, or why not (also when saving is suspended and nothing was written).
    void saveFinished(const std::optional<QString>& failure);

protected:
    using ObservableObject::ObservableObject;

    /// Takes `document`'s life as the store's; once, from the store's constructor.
    void follow(SealedDocument& document);

private:
    SealedDocument* m_document = nullptr;
};

} // namespace vantrel
