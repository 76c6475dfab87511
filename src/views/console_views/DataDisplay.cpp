/*
 * Stacks four titled count read-outs in a group box. Only the cursor's title changes at run time,
 * between the plain title and one that names the cursor's time.
 */
#include "DataDisplay.h"

#include "CountLCD.h"
#include "ResultTitleLabel.h"

#include <QVBoxLayout>

#include <cmath>

namespace {

// Shared by the constructor, showCursorTime and clearCursor, so the plain title is the same
// wherever it is restored.
const QString CURSOR_TITLE = QStringLiteral("Cursor");

} // namespace

DataDisplay::DataDisplay(QWidget *parent)
    : QGroupBox(parent)
    , measure_label(new ResultTitleLabel(QStringLiteral("Live Measurement"), this))
    , measure_lcd(new CountLCD(this))
    , max_label(new ResultTitleLabel(QStringLiteral("Maximum"), this))
    , max_lcd(new CountLCD(this))
    , min_label(new ResultTitleLabel(QStringLiteral("Minimum"), this))
    , min_lcd(new CountLCD(this))
    , cursor_label(new ResultTitleLabel(CURSOR_TITLE, this))
    , cursor_lcd(new CountLCD(this))
{
    // The list's order is the order from top to bottom, which puts each title directly above its
    // read-out.
    auto *layout = new QVBoxLayout(this);
    for (QWidget *widget : std::initializer_list<QWidget *> { measure_label, measure_lcd, max_label,
             max_lcd, min_label, min_lcd, cursor_label, cursor_lcd })
        layout->addWidget(widget);
}

void DataDisplay::showCursorTime(double seconds)
{
    cursor_label->setText(std::isnan(seconds)
            ? CURSOR_TITLE
            : tr("Cursor at %1 s").arg(QString::number(seconds, 'f', 3)));
}

void DataDisplay::clearCursor()
{
    // The string display with an empty text blanks the digits instead of showing 0.
    cursor_lcd->display(QString());
    cursor_label->setText(CURSOR_TITLE);
}
