// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SealedStore.h"

namespace vantrel {

// Points the store at its document and passes the document's change signals on as the store's own.
// The header's accessors dereference m_document without a check, so this has to run before they
// are used; a save's end is not among the signals passed on.
void SealedStore::follow(SealedDocument& document) {
    m_document = &document;
    connect(&document, &SealedDocument::openingChanged, this, &SealedStore::loadingChanged);
    connect(&document, &SealedDocument::loadFailureChanged, this, &SealedStore::loadFailureChanged);
    connect(&document, &SealedDocument::readOnlyNoticeChanged, this, &SealedStore::readOnlyNoticeChanged);
    connect(&document, &SealedDocument::saveFailureChanged, this, &SealedStore::saveFailureChanged);
    connect(&document, &SealedDocument::recoveryNoticeChanged, this, &SealedStore::recoveryNoticeChanged);
    connect(&document, &SealedDocument::waitingForKeyChanged, this, &SealedStore::waitingForKeyChanged);
    connect(&document, &SealedDocument::unsavedChangesChanged, this, &SealedStore::unsavedChangesChanged);
}

} // namespace vantrel
