// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/ModelBanner.h"

#include "platform/ui/WrappingLabel.h"
#include "workspace/ui/BannerTextColumn.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

constexpr int progressSteps = 1000;

} // namespace

ModelBanner::ModelBanner(const QString& failureTitle, QWidget* parent)
    : QFrame(parent), m_pages(new QStackedWidget(this)), m_label(new QLabel(this)), m_progress(new QProgressBar(this)),
      m_stop(new QPushButton(QStringLiteral("Stop"), this)), m_message(new WrappingLabel({}, this)),
      m_retry(new QPushButton(QStringLiteral("Retry"), this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->addWidget(m_pages);

    auto* progressPage = new QWidget(m_pages);
    auto* progressLayout = new QVBoxLayout(progressPage);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* hint = new QLabel(QStringLiteral("First run only"), progressPage);
    hint->setObjectName(QStringLiteral("secondaryText"));
    // Wrapped where a large font or a scaled desktop leaves them no room on one line: the page never scrolls sideways.
    m_label->setWordWrap(true);
    hint->setWordWrap(true);
    header->addWidget(m_label, 1);
    header->addWidget(hint);
    header->addWidget(m_stop);
    progressLayout->addLayout(header);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(6);
    progressLayout->addWidget(m_progress);
    m_pages->addWidget(progressPage);

    auto* failurePage = new QWidget(m_pages);
    auto* failureLayout = new QHBoxLayout(failurePage);
    failureLayout->setContentsMargins(0, 0, 0, 0);
    failureLayout->setSpacing(10);
    auto* warning = new QLabel(QStringLiteral("\u26a0"), failurePage);
    warning->setObjectName(QStringLiteral("warningGlyph"));
    // A failure names a file, a folder and a digest to copy by hand.
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A digest or a folder is one long word: on a narrow window it runs past the banner's edge (still selected and
    // copied whole, and whole in the tooltip) rather than widening the page, which would then scroll sideways.
    m_message->setSizePolicy(QSizePolicy::Ignored, m_message->sizePolicy().verticalPolicy());
    // At the top, beside the title: a banner cut to the room the note leaves still shows its glyph and Retry.
    failureLayout->addWidget(warning, 0, Qt::AlignTop);
    auto* title = new QLabel(failureTitle, failurePage);
    title->setWordWrap(true);
    failureLayout->addLayout(bannerTextColumn(title, m_message), 1);
    failureLayout->addWidget(m_retry, 0, Qt::AlignTop);
    m_retry->setDefault(true);
    m_pages->addWidget(failurePage);

    connect(m_stop, &QPushButton::clicked, this, &ModelBanner::stopRequested);
    connect(m_retry, &QPushButton::clicked, this, &ModelBanner::retryRequested);
    setState(ModelPrepState::idle());
}

void ModelBanner::setState(const ModelPrepState& state) {
    using Kind = ModelPrepState::Kind;
    setVisible(state.kind == Kind::preparing || state.kind == Kind::failed);
    const bool failed = state.kind == Kind::failed;
    if (property("failed").toBool() != failed) {
        setProperty("failed", failed);
        // A style sheet reads dynamic properties only when the widget is polished.
        style()->unpolish(this);
        style()->polish(this);
    }
    if (state.kind == Kind::preparing) {
        m_pages->setCurrentIndex(0);
        m_label->setText(state.text);
        if (state.fraction) {
            m_progress->setRange(0, progressSteps);
            m_progress->setValue(int(std::clamp(*state.fraction, 0.0, 1.0) * progressSteps));
        } else {
            m_progress->setRange(0, 0); // a moving bar
        }
    } else if (state.kind == Kind::failed) {
        m_pages->setCurrentIndex(1);
        m_message->setText(state.text);
        m_message->setToolTip(state.text);
    }
}

} // namespace vantrel
