/*
 * Shows a titled list of named figures and keeps the last list, so that lines() can rebuild the
 * text that Copy copies. showFigures rebuilds the form rows only when the sequence of names
 * changes. Otherwise it rewrites the existing value labels in place, so repeated updates with the
 * same names keep the same widgets.
 */
#include "StatisticsPanel.h"

#include "ResultTitleLabel.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

StatisticsPanel::StatisticsPanel(QWidget *parent)
    : QGroupBox(parent)
    , scope_label(new QLabel(this))
    , copy_button(new QPushButton(tr("Copy"), this))
    , zero_button(new QPushButton(tr("Zero to Mean"), this))
    , counting_button(new QPushButton(tr("Allan Deviation && Histogram\u2026"), this))
    , m_figures(new QFormLayout)
{
    scope_label->setWordWrap(true);
    copy_button->setToolTip(tr("Copy the figures to the clipboard as text."));
    zero_button->setToolTip(tr("Take the mean of these readings, rounded to a whole count, as "
                               "the zero offset, as \u00d8 takes the live count; turn \u00d8 off "
                               "to undo it."));
    counting_button->setToolTip(tr("Show the Allan deviation and the histogram of the counts "
                                   "of these readings in a window of their own."));
    m_figures->setLabelAlignment(Qt::AlignLeft);
    auto *layout = new QVBoxLayout(this);
    // A heading of its own: the group box styles draw no room for a title.
    layout->addWidget(new ResultTitleLabel(tr("Statistics"), this));
    layout->addWidget(scope_label);
    layout->addLayout(m_figures);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(zero_button);
    buttons->addWidget(copy_button);
    layout->addLayout(buttons);
    auto *more = new QHBoxLayout;
    more->addStretch();
    more->addWidget(counting_button);
    layout->addLayout(more);
}

void StatisticsPanel::showFigures(const QString &scope, const QList<Figure> &figures)
{
    scope_label->setText(scope);
    // Names are compared in order and by count. Three unchanged names with new values reuse the
    // rows, while an added, removed or reordered figure rebuilds them all. Two empty lists count
    // as the same.
    const bool sameNames = std::equal(figures.cbegin(), figures.cend(), m_shown.cbegin(),
        m_shown.cend(), [](const Figure &a, const Figure &b) { return a.name == b.name; });
    if (!sameNames) {
        // QFormLayout::removeRow deletes the row's widgets as well, so old value labels do not
        // linger.
        while (m_figures->rowCount() > 0)
            m_figures->removeRow(0);
        for (const Figure &figure : figures) {
            auto *value = new QLabel(this);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_figures->addRow(figure.name, value);
        }
    }
    for (int row = 0; row < figures.size(); ++row) {
        const Figure &figure = figures[row];
        // Rows line up with figures by index, because they were either just built from this list
        // or kept with the same names in the same order.
        auto *value
            = qobject_cast<QLabel *>(m_figures->itemAt(row, QFormLayout::FieldRole)->widget());
        value->setText(figure.shown());
        value->setToolTip(figure.tip);
        m_figures->itemAt(row, QFormLayout::LabelRole)->widget()->setToolTip(figure.tip);
    }
    // Stored after the labels are set, so lines() reports exactly what is on screen.
    m_shown = figures;
}

QString StatisticsPanel::scope() const
{
    return scope_label->text();
}

QStringList StatisticsPanel::lines() const
{
    QStringList lines;
    for (const Figure &figure : m_shown)
        lines << figure.name + QStringLiteral(": ") + figure.shown();
    return lines;
}
