// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vantrel::test {

/// Relative luminance of an opaque colour (WCAG 2).
inline double relativeLuminance(const QColor& colour) {
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

/// The WCAG contrast ratio of two opaque colours, 1 to 21.
inline double contrastRatio(const QColor& one, const QColor& other) {
    const double a = relativeLuminance(one);
    const double b = relativeLuminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

/// `colour` as it shows when painted over `ground`.
inline QColor overGround(const QColor& colour, const QColor& ground) {
    const double alpha = colour.alphaF();
    return QColor::fromRgbF(float(colour.redF() * alpha + ground.redF() * (1 - alpha)),
                            float(colour.greenF() * alpha + ground.greenF() * (1 - alpha)),
                            float(colour.blueF() * alpha + ground.blueF() * (1 - alpha)));
}

/// The colour covering most of `area` of `image`: the ground that text in that area is drawn on.
inline QColor groundColour(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb most = 0;
    int mostCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > mostCount) {
            most = it.key();
            mostCount = it.value();
        }
    return QColor::fromRgb(most);
}

/// The colour text in `area` of `image` is drawn in: `expected` (from the widget's palette) where the area
/// shows it, else the colour there that stands out most from `ground`, as where a style sheet's rule for a
/// state (checked, hovered) paints the text in a colour the palette does not hold.
inline QColor inkShown(const QImage& image, const QRect& area, const QColor& expected, const QColor& ground) {
    const QRect inside = area.intersected(image.rect());
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    QColor standout = ground;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = QColor::fromRgb(image.pixel(x, y) | 0xff000000u);
            if (distance(pixel, expected) <= 24)
                return expected;
            if (contrastRatio(pixel, ground) > contrastRatio(standout, ground))
                standout = pixel;
        }
    return standout;
}

/// WCAG's large text, for which 3:1 is enough: 18 points, or 14 points in bold.
inline bool isLargeText(const QFont& font) {
    const double points = QFontInfo(font).pointSizeF();
    return points >= 18 || (points >= 14 && font.weight() >= QFont::Bold);
}

/// One text a window draws with too little contrast against the ground under it.
struct LowContrastText {
    QString where; ///< the widget's class, object name and text
    double ratio;
    double needed;
};

namespace detail {

/// A text a widget draws: its colour, as the widget's palette and style sheet give it, and the area it fills.
struct DrawnText {
    QString text;
    QPalette::ColorRole role;
    QRect area; ///< in the widget's coordinates
};

inline QList<DrawnText> drawnTexts(QWidget* widget) {
    const QRect inner = widget->contentsRect().adjusted(2, 2, -2, -2);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->text().trimmed().isEmpty())
            return {};
        return {{label->text(), label->foregroundRole(), label->contentsRect()}};
    }
    if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(check);
        return {{check->text(), check->foregroundRole(),
                 check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check)}};
    }
    if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        return {{radio->text(), radio->foregroundRole(),
                 radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio)}};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        const auto* tool = qobject_cast<QToolButton*>(widget);
        if (button->text().trimmed().isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
            return {};
        return {{button->text(), button->foregroundRole(), inner}};
    }
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        if (!line->text().isEmpty())
            return {{line->text(), QPalette::Text, inner}};
        if (!line->placeholderText().isEmpty())
            return {{line->placeholderText(), QPalette::PlaceholderText, inner}};
        return {};
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        const QRect viewport(plain->viewport()->mapTo(plain, QPoint()), plain->viewport()->size());
        if (!plain->toPlainText().isEmpty())
            return {{plain->toPlainText().left(40), QPalette::Text, viewport}};
        if (!plain->placeholderText().isEmpty())
            return {{plain->placeholderText(), QPalette::PlaceholderText, viewport}};
        return {};
    }
    if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
        const QRect viewport(rich->viewport()->mapTo(rich, QPoint()), rich->viewport()->size());
        if (!rich->toPlainText().isEmpty())
            return {{rich->toPlainText().left(40), QPalette::Text, viewport}};
        if (!rich->placeholderText().isEmpty())
            return {{rich->placeholderText(), QPalette::PlaceholderText, viewport}};
        return {};
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (combo->isEditable() || combo->currentText().isEmpty())
            return {}; // an editable one's text is its line edit's
        return {{combo->currentText(), QPalette::ButtonText, inner}};
    }
    if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
        QList<DrawnText> texts;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabVisible(i) && tabs->isTabEnabled(i))
                texts.append({tabs->tabText(i), QPalette::WindowText, tabs->tabRect(i).adjusted(4, 4, -4, -4)});
        return texts;
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        if (group->title().isEmpty())
            return {};
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        return {{group->title(), QPalette::WindowText,
                 group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group)}};
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        const QAbstractItemModel* model = view->model();
        if (!model || model->rowCount(view->rootIndex()) == 0)
            return {};
        const QRect viewport(view->viewport()->mapTo(view, QPoint()), view->viewport()->size());
        return {{model->index(0, 0, view->rootIndex()).data().toString(), QPalette::Text, viewport}};
    }
    return {};
}

} // namespace detail

/**
 * The texts `window` draws, as it shows them now, whose contrast against the ground they are drawn on is below
 * WCAG AA: 4.5:1, or 3:1 for large text. A text's colour is the one its widget's palette gives it after the
 * style sheets have been applied (where the grab shows it); the ground is read from a grab of the window, under
 * the text's own area, so translucent cards and banners count as they look. Disabled controls are exempt, as
 * WCAG has them.
 */
inline QList<LowContrastText> lowContrastTexts(QWidget* window) {
    const QImage shot = window->grab().toImage();
    const double scale = shot.devicePixelRatio();
    QList<LowContrastText> found;
    const QList<QWidget*> widgets = QList<QWidget*>{window} + window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || !widget->isEnabled() || widget->window() != window ||
            widget->visibleRegion().isEmpty())
            continue;
        widget->ensurePolished();
        for (const detail::DrawnText& text : detail::drawnTexts(widget)) {
            const QRect shown = text.area.intersected(widget->visibleRegion().boundingRect());
            if (shown.width() < 2 || shown.height() < 2)
                continue;
            const QRect inWindow(widget->mapTo(window, shown.topLeft()), shown.size());
            const QRect inShot(QPoint(qRound(inWindow.x() * scale), qRound(inWindow.y() * scale)),
                               inWindow.size() * scale);
            const QColor ground = groundColour(shot, inShot);
            const QColor ink = inkShown(
                shot, inShot, overGround(widget->palette().color(QPalette::Active, text.role), ground), ground);
            const double ratio = contrastRatio(ink, ground);
            const double needed = isLargeText(widget->font()) ? 3.0 : 4.5;
            if (ratio < needed)
                found.append({QStringLiteral("%1 \"%2\" \"%3\"")
                                  .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
                                       text.text.simplified().left(50)),
                              ratio, needed});
        }
    }
    return found;
}

/// The findings as lines for a test's failure message.
inline QString describe(const QList<LowContrastText>& found) {
    QStringList lines;
    for (const LowContrastText& text : found)
        lines.append(
            QStringLiteral("%1: %2:1 (needs %3:1)").arg(text.where).arg(text.ratio, 0, 'f', 2).arg(text.needed));
    return lines.join(QLatin1Char('\n'));
}

} // namespace vantrel::test
