#include "SteadyWidthToolButton.h"

#include <algorithm>

SteadyWidthToolButton::SteadyWidthToolButton(QWidget *parent)
    : QToolButton(parent)
{ }

void SteadyWidthToolButton::setTexts(const QStringList &texts)
{
    m_texts = texts;
    updateGeometry();
}

// Qt's hint for the text shown now, widened by what the widest text needs more.
QSize SteadyWidthToolButton::sizeHint() const
{
    QSize hint = QToolButton::sizeHint();
    if (toolButtonStyle() == Qt::ToolButtonIconOnly)
        return hint;
    const int shown = textWidth(text());
    int widest = shown;
    for (const QString &other : m_texts)
        widest = std::max(widest, textWidth(other));
    hint.rwidth() += widest - shown;
    return hint;
}

QSize SteadyWidthToolButton::minimumSizeHint() const
{
    return sizeHint();
}

// As QToolButton measures its text.
int SteadyWidthToolButton::textWidth(const QString &text) const
{
    return fontMetrics().size(Qt::TextShowMnemonic, text).width();
}
