// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/SettingsWindow.h"

#include "actions/ui/ActionsSettingsTab.h"
#include "commands/ui/TextReplacementsSettingsTab.h"
#include "ondevice/LocalModelSpec.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/SymbolIcon.h"
#include "platform/ui/TabOrder.h"
#include "prompts/ui/PromptsSettingsTab.h"
#include "settings/IntegrationsSettings.h"
#include "settings/ui/AppearanceSettingsTab.h"
#include "settings/ui/ClinicianProfileSettingsTab.h"
#include "settings/ui/IntegrationsSettingsTab.h"
#include "settings/ui/LLMSettingsTab.h"
#include "settings/ui/LogsSettingsTab.h"
#include "settings/ui/MicrophoneSettingsTab.h"
#include "settings/ui/PrivacySettingsTab.h"
#include "settings/ui/SideTabWidget.h"
#include "smartedits/ui/SmartEditsSettingsTab.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

namespace vantrel {

// Builds the settings pages in one tab widget and guards the Actions page while it has unsaved
// edits. Both ways out of that page, leaveTab and closeEvent, first cancel the move and then give
// askBeforeLeaving a callback that tries it again. m_shownTab remembers the page in front, because
// the tab widget reports a change only after it has happened. Of the pointers in `deps`, just
// smartEdits and researchSignIn may be null; the others are dereferenced unconditionally.
SettingsWindow::SettingsWindow(Dependencies deps, QWidget* parent)
    : QWidget(parent, Qt::Window), m_tabs(new SideTabWidget(this)),
      m_actions(new ActionsSettingsTab(*deps.actions, m_tabs)) {
    setWindowTitle(tr("Settings"));
    setObjectName(QStringLiteral("settingsWindow"));
    // The column itself is the page tab list a screen reader reads and the keyboard reaches; the frame around
    // it takes no focus (setting that passes on to the column, whose own policy is given back after).
    m_tabs->tabBar()->setAccessibleName(QStringLiteral("Settings sections"));
    m_tabs->setFocusPolicy(Qt::NoFocus);
    m_tabs->tabBar()->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    addPage(QStringLiteral("Prompts"), QStringLiteral("text.bubble"),
            new PromptsSettingsTab(*deps.session, *deps.prompts, *deps.promptGallery,
                                   LocalModelSpec::modelChoices(*deps.settings), m_tabs));
    addPage(QStringLiteral("Actions"), QStringLiteral("bolt.badge.clock"), m_actions);
    addPage(QStringLiteral("Profile"), QStringLiteral("person.text.rectangle"),
            new ClinicianProfileSettingsTab(*deps.clinicianProfile, m_tabs));
    addPage(QStringLiteral("Privacy"), QStringLiteral("lock.shield"),
            new PrivacySettingsTab(*deps.settings, *deps.session, deps.systemModelAvailability, m_tabs));
    addPage(QStringLiteral("Appearance"), QStringLiteral("textformat.size"),
            new AppearanceSettingsTab(*deps.settings, m_tabs));
    // The lister is moved because no later page needs it; systemModelAvailability is copied, since
    // both the Privacy and the LLM page take one.
    addPage(QStringLiteral("Dictation"), QStringLiteral("mic"),
            new MicrophoneSettingsTab(*deps.settings, *deps.voiceCommands, std::move(deps.listInputDevices), m_tabs));
    addPage(QStringLiteral("Replacements"), QStringLiteral("arrow.left.arrow.right"),
            new TextReplacementsSettingsTab(*deps.textReplacements, m_tabs));
    if (deps.smartEdits)
        addPage(QStringLiteral("SmartEdits"), QStringLiteral("wand.and.stars"),
                new SmartEditsSettingsTab(*deps.smartEdits, *deps.prompts, m_tabs));
    LLMSettingsTab::Dependencies llm;
    llm.session = deps.session;
    llm.settings = deps.settings;
    llm.keychain = deps.keychain;
    llm.openRouterOrigin = deps.openRouterOrigin;
    llm.systemModelAvailability = deps.systemModelAvailability;
    addPage(QStringLiteral("LLM"), QStringLiteral("network"), new LLMSettingsTab(std::move(llm), m_tabs));
    if (deps.researchSignIn) {
        auto* integrations = new IntegrationsSettings(*deps.researchSignIn, *deps.settings, deps.keychain,
                                                      ResearchAddress::LoopbackHttp::refused, this);
        addPage(IntegrationsSettingsTab::tabTitle(), QStringLiteral("puzzlepiece.extension"),
                new IntegrationsSettingsTab(*integrations, m_tabs));
    }
    addPage(QStringLiteral("Logs"), QStringLiteral("list.bullet.rectangle"),
            new LogsSettingsTab(*deps.session, m_tabs));
    m_tabs->setCurrentIndex(0);
    // Connected after the pages are in and the first is selected, so the index changes made while
    // inserting do not reach leaveTab, and m_shownTab's initial 0 is right.
    connect(m_tabs, &QTabWidget::currentChanged, this, &SettingsWindow::leaveTab);
    // Closes like any settings window of the desktop: Esc (see keyPressEvent) or Ctrl+W.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this), &QShortcut::activated, this, &QWidget::close);
    // The taller tabs scroll; a small screen gets a smaller window.
    setMinimumSize(640, 400);
    keepWithinScreen(this, QSize(880, 500));
}

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
    // Only an Esc no control took: a shortcut would also fire for the Esc that closes an open drop-down.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // close() goes through closeEvent, so Esc also asks about unsaved action texts.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    if (!m_actions->hasUnsavedEdits()) {
        QWidget::closeEvent(event);
        return;
    }
    // The close is refused for now and the Actions page brought forward, so the question is seen.
    // The callback closes again, which passes only once hasUnsavedEdits() is false. The QPointer
    // covers a callback that runs after the window is gone.
    event->ignore();
    m_tabs->setCurrentWidget(m_actions);
    m_actions->askBeforeLeaving([self = QPointer<SettingsWindow>(this)] {
        if (self)
            self->close();
    });
}

// Runs after the switch, so the page being left is looked up through m_shownTab. Say Actions is at
// 1 with unsaved edits and Privacy at 3 is chosen: the widget is put back to 1, m_shownTab stays
// 1, and the callback later selects 3. That calls this method again, which, with the edits
// settled, records 3.
void SettingsWindow::leaveTab(int index) {
    QWidget* left = m_tabs->widget(m_shownTab);
    if (left != m_actions || !m_actions->hasUnsavedEdits() || index == m_shownTab) {
        m_shownTab = index;
        return;
    }
    {
        // Holds back the tab widget's own currentChanged, so going back does not call leaveTab
        // again. The tab bar's signals still work, so the page itself does switch back.
        const QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentIndex(m_shownTab);
    }
    m_actions->askBeforeLeaving([this, index] { m_tabs->setCurrentIndex(index); });
}

// The switch goes through currentChanged like a click, which is how leaveTab gets to ask.
void SettingsWindow::showTab(const QString& title) {
    for (int index = 0; index < m_tabs->count(); ++index) {
        if (m_tabs->tabText(index) == title)
            return m_tabs->setCurrentIndex(index);
    }
}

// Lists optional tabs as well, present or not, since addPage takes a title's rank from here. A new
// page needs its exact title in this list.
const QStringList& SettingsWindow::tabOrder() {
    static const QStringList order{
        QStringLiteral("Prompts"),      QStringLiteral("Actions"),    QStringLiteral("Profile"),
        QStringLiteral("Privacy"),      QStringLiteral("Appearance"), QStringLiteral("Dictation"),
        QStringLiteral("Replacements"), QStringLiteral("SmartEdits"), QStringLiteral("LLM"),
        QStringLiteral("Integrations"), QStringLiteral("Logs")};
    return order;
}

// Steps past the tabs of lower rank and inserts there. Without SmartEdits, LLM (rank 8) finds
// seven tabs ranked 0 to 6 and lands at index 7. An unlisted title has rank -1 and, with asserts
// compiled out, would go first.
void SettingsWindow::addPage(const QString& title, const QString& icon, QWidget* page) {
    const qsizetype rank = tabOrder().indexOf(title);
    Q_ASSERT(rank >= 0);
    int index = 0;
    while (index < m_tabs->count() && tabOrder().indexOf(m_tabs->tabText(index)) < rank)
        ++index;
    // The bundled symbols, never the desktop's icon theme: one set throughout, and every tab has its icon.
    Q_ASSERT(hasSymbolIcon(icon));
    m_tabs->insertTab(index, page, symbolIcon(icon), title);
}

// Qt's own focus order is the fallback for when TabOrder::moveFocus returns false.
bool SettingsWindow::focusNextPrevChild(bool next) {
    return TabOrder::moveFocus(this, next) || QWidget::focusNextPrevChild(next);
}

} // namespace vantrel
