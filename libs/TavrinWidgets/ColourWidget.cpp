/*
 * Joins a label, a ColourSpinBox and a swatch button in one row: a new spin box value repaints the
 * swatch and emits changed_signal, and the swatch button opens the spin box's colour dialog.
 */
#include "ColourWidget.h"

#include "NamedIcon.h"

#include <QGridLayout>

namespace {

QIcon swatch(const QString &colour)
{
    return NamedIcon::icon(IconFont::MaterialDesignIcons, QStringLiteral("square"), QColor(colour));
}

} // namespace

ColourWidget::ColourWidget(const QString &label, QWidget *parent)
    : QFrame(parent)
    , picker(new AutoSizeIconButton(swatch(QStringLiteral("#000000")), 1.0, this))
{
    this->label->setText(label);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(11, 0, 11, 0);
    layout->addWidget(this->label, 0, 0);
    layout->addWidget(spin_box, 0, 1);
    layout->addWidget(picker, 0, 2);
    layout->setColumnStretch(1, 1);

    connect(spin_box, &QSpinBox::valueChanged, this, &ColourWidget::changeColour);
    connect(picker, &QPushButton::clicked, spin_box, &ColourSpinBox::pickColour);
}

QString ColourWidget::parseColour(int colour)
{
    return QStringLiteral("#%1").arg(colour, 6, 16, QLatin1Char('0'));
}

QString ColourWidget::parseColour(const QString &colour)
{
    return colour.startsWith(QLatin1Char('#')) ? colour : QLatin1Char('#') + colour;
}

QString ColourWidget::colour() const
{
    // The shown text with its prefix, e.g. 0xFFA500 reads "#FFA500".
    return spin_box->text();
}

void ColourWidget::setColour(const QString &colour)
{
    spin_box->setValue(colour);
}

void ColourWidget::changeColour(int colour)
{
    picker->setIcon(swatch(parseColour(colour)));
    emit changed_signal();
}
