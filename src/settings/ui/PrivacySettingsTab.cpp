// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/PrivacySettingsTab.h"

#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "platform/ui/Caption.h"
#include "session/SessionStore.h"
#include "settings/PrivacyCaptions.h"
#include "settings/ui/SettingsPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Draws the two privacy switches and, under each, a caption that comes and goes with the state. A
// switch writes its value to Settings, and the change signal for either key leads back to
// refresh(), which reads both values again, gathers the last pass's figures from the session and
// hands everything to PrivacyCaptions::of. The captions that come back go through showCaption,
// where an absent one hides its label.
void showCaption(QLabel* label, const std::optional<PrivacyCaptions::Caption>& caption) {
    label->setVisible(caption.has_value());
    if (!caption)
        return;
    label->setText(caption->text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, SettingsPage::toneColor(StatusLine::Tone::missing));
    label->setPalette(palette);
    // The warning colour is put into WindowText for both kinds of caption, but a plain one is
    // drawn in PlaceholderText and so does not show it. The role is set on each call because the
    // same label can change from warning to plain.
    label->setForegroundRole(caption->isWarning ? QPalette::WindowText : QPalette::PlaceholderText);
}

} // namespace

PrivacySettingsTab::PrivacySettingsTab(Settings& settings, SessionStore& session,
                                       std::function<SystemLanguageModel::Availability()> systemModelAvailability,
                                       QWidget* parent)
    : QWidget(parent), m_settings(settings), m_session(session),
      m_systemModelAvailability(std::move(systemModelAvailability)),
      m_redact(new QCheckBox(QStringLiteral("Redact PII before cloud LLM"), this)),
      m_redactionStatus(captionLabel({}, this)),
      m_correctDrugs(new QCheckBox(QStringLiteral("Correct drug-name spelling"), this)),
      m_drugWarning(captionLabel({}, this)) {
    QVBoxLayout* layout = SettingsPage::scrollingColumn(this);

    auto* redaction = new QGroupBox(QStringLiteral("PII Redaction"), this);
    auto* redactionLayout = new QVBoxLayout(redaction);
    m_redact->setObjectName(QStringLiteral("redactPII"));
    redactionLayout->addWidget(m_redact);
    redactionLayout->addWidget(captionLabel(PrivacyCaptions::redactionDescription(), redaction));
    m_redactionStatus->setObjectName(QStringLiteral("redactionStatus"));
    redactionLayout->addWidget(m_redactionStatus);
    QLabel* remark = captionLabel(PrivacyCaptions::backendRemark(), redaction);
    remark->setObjectName(QStringLiteral("backendRemark"));
    QFont tertiary = remark->font(); // set apart from the descriptions, still readable
    tertiary.setItalic(true);
    remark->setFont(tertiary);
    redactionLayout->addWidget(remark);
    layout->addWidget(redaction);

    auto* drugs = new QGroupBox(QStringLiteral("Drug-Name Correction"), this);
    auto* drugsLayout = new QVBoxLayout(drugs);
    m_correctDrugs->setObjectName(QStringLiteral("correctDrugs"));
    drugsLayout->addWidget(m_correctDrugs);
    drugsLayout->addWidget(captionLabel(PrivacyCaptions::drugDescription(), drugs));
    m_drugWarning->setObjectName(QStringLiteral("drugWarning"));
    drugsLayout->addWidget(m_drugWarning);
    layout->addWidget(drugs);
    // Takes up the spare height, so the two groups stay together at the top of a tall window.
    layout->addStretch();

    connect(m_redact, &QCheckBox::toggled, this, [this](bool on) { m_settings.setValue(SettingsKeys::redactPII, on); });
    connect(m_correctDrugs, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.setValue(SettingsKeys::correctDrugs, on); });
    // Also catches a change made outside this tab. Other keys are passed over, so they do not
    // cause another query of the system model's state.
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == SettingsKeys::redactPII.name || key == SettingsKeys::correctDrugs.name)
            refresh();
    });
    refresh();
}

// No signal of the session is connected here, so the figures of a pass that ended while the tab
// was hidden are picked up at this point.
void PrivacySettingsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void PrivacySettingsTab::refresh() {
    const bool redact = m_settings.value(SettingsKeys::redactPII);
    const bool correct = m_settings.value(SettingsKeys::correctDrugs);
    // Without the blockers, setChecked would emit toggled and write the value just read back into
    // Settings.
    const QSignalBlocker redactBlocker(m_redact);
    const QSignalBlocker correctBlocker(m_correctDrugs);
    m_redact->setChecked(redact);
    m_correctDrugs->setChecked(correct);
    std::optional<double> lastPass;
    // A duration counts only when the pass succeeded: with fmSeconds at 1.5 but fmRanSuccessfully
    // false, lastPass stays empty, just as it does with no metrics at all.
    if (const std::optional<PrivacyMetrics>& metrics = m_session.privacyMetrics();
        metrics && metrics->fmRanSuccessfully)
        lastPass = metrics->fmSeconds;
    const PrivacyCaptions captions = PrivacyCaptions::of(redact, correct, m_systemModelAvailability, lastPass);
    showCaption(m_redactionStatus, captions.redaction);
    showCaption(m_drugWarning, captions.drugNames);
}

} // namespace vantrel
