#pragma once

#include "models/data_models/PlotRanges.h"

#include <QDialog>

class QLabel;
class QLineEdit;

// Where the plot's axes lie, typed in: the count axis' minimum and maximum (both empty
// for an automatic axis) and how many readings or seconds a live view shows (empty for
// all). Typing that cannot be taken keeps the dialog open and says why.
class PlotRangeDialog : public QDialog
{
    Q_OBJECT

public:
    PlotRangeDialog(const PlotRanges &ranges, bool logarithmic, QWidget *parent = nullptr);

    // What was typed, once accepted.
    PlotRanges ranges() const { return m_ranges; }

    QLineEdit *const minimum_field;
    QLineEdit *const maximum_field;
    QLineEdit *const reading_span_field;
    QLineEdit *const time_span_field;
    // Why the typing cannot be taken; hidden while there is nothing to say.
    QLabel *const message_label;

public slots:
    void accept() override;

private:
    const bool m_logarithmic;
    PlotRanges m_ranges;
};
