#include "StatisticsPanel.h"

#include "ResultTitleLabel.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

StatisticsPanel::StatisticsPanel(QWidget *parent)
    : QGroupBox(parent)
    , scope_label(new QLabel(this))
    , copy_button(new QPushButton(tr("Copy"), this))
    , m_figures(new QFormLayout)
{
    scope_label->setWordWrap(true);
    copy_button->setToolTip(tr("Copy the figures to the clipboard as text."));
    m_figures->setLabelAlignment(Qt::AlignLeft);
    auto *layout = new QVBoxLayout(this);
    // A heading of its own: the group box styles draw no room for a title.
    layout->addWidget(new ResultTitleLabel(tr("Statistics"), this));
    layout->addWidget(scope_label);
    layout->addLayout(m_figures);
    layout->addWidget(copy_button, 0, Qt::AlignRight);
}

void StatisticsPanel::showFigures(const QString &scope, const QList<Figure> &figures)
{
    scope_label->setText(scope);
    const bool sameNames = std::equal(figures.cbegin(), figures.cend(), m_shown.cbegin(),
        m_shown.cend(), [](const Figure &a, const Figure &b) { return a.name == b.name; });
    if (!sameNames) {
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
        auto *value
            = qobject_cast<QLabel *>(m_figures->itemAt(row, QFormLayout::FieldRole)->widget());
        value->setText(figure.shown());
    }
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
