// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "actions/ActionStore.h"
#include "commands/TextReplacementStore.h"
#include "commands/VoiceCommandStore.h"
#include "core/BoundedNetwork.h"
#include "core/Settings.h"
#include "evidence/ResearchSignIn.h"
#include "prompts/PromptGalleryService.h"
#include "prompts/PromptStore.h"
#include "session/SessionStore.h"
#include "settings/ui/SettingsWindow.h"
#include "smartedits/SmartEditStore.h"
#include "store/ClinicianProfileStore.h"

#include <QStringList>
#include <QUrl>

#include <memory>

namespace vantrel::test {

/// The stores a settings window edits, over one settings file, with no gallery server behind them.
struct SettingsWindowFixture {
    explicit SettingsWindowFixture(const QString& settingsFile) : settings(settingsFile) {}

    // Hands out plain pointers to this fixture's members, so the fixture must outlive any window
    // built from the result. A second call replaces signIn and destroys the earlier one, leaving
    // the pointer given out before it dangling.
    SettingsWindow::Dependencies dependencies(const QString& keychainService, QStringList inputDevices,
                                              SystemLanguageModel::Availability systemModel) {
        SettingsWindow::Dependencies deps;
        deps.session = &session;
        deps.settings = &settings;
        deps.voiceCommands = &commands;
        deps.textReplacements = &replacements;
        deps.clinicianProfile = &profile;
        deps.prompts = &prompts;
        deps.actions = &actions;
        deps.promptGallery = &gallery;
        deps.smartEdits = &smartEdits;
        // Captured by value, so the list stays available after this call returns and never changes
        // for the window.
        deps.listInputDevices = [inputDevices] { return inputDevices; };
        deps.keychain = KeychainStore(keychainService);
        deps.systemModelAvailability = [systemModel] { return systemModel; };
        ResearchSignIn::Dependencies signInDeps;
        signInDeps.network = &network;
        signInDeps.settings = &settings;
        // Sign-in and window share one keychain service, so an entry stored through one is visible
        // to the other.
        signInDeps.keychain = deps.keychain;
        signIn = std::make_unique<ResearchSignIn>(std::move(signInDeps));
        deps.researchSignIn = signIn.get();
        return deps;
    }

    // Declared first because the stores below are initialised from it, in declaration order.
    Settings settings;
    SessionStore session{settings};
    VoiceCommandStore commands{settings};
    TextReplacementStore replacements{settings};
    ClinicianProfileStore profile{settings};
    PromptStore prompts{settings};
    ActionStore actions{settings};
    SmartEditStore smartEdits{HistoryCrypto()}; ///< never loaded: empty, and writes nothing
    BoundedNetwork network;
    // Null until dependencies() is called, since the keychain service name is known only then.
    std::unique_ptr<ResearchSignIn> signIn;
    // A loopback address, so a gallery request stays on this machine.
    PromptGalleryService gallery{{QUrl(QStringLiteral("http://127.0.0.1:9/prompts/latest.json")), QString()}};
};

} // namespace vantrel::test
