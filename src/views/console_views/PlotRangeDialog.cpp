/*
 * Edits PlotRanges as text. The constructor fills four fields from the ranges it is given. accept
 * hands all four texts and the logarithmic flag to PlotRanges::parse. The dialog closes only when
 * parse yields ranges; otherwise parse's error appears in the message label and the dialog stays
 * open. ranges() keeps the value passed in until an accept succeeds.
 */
#include "PlotRangeDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PlotRangeDialog::PlotRangeDialog(const PlotRanges &ranges, bool logarithmic, QWidget *parent)
    : QDialog(parent)
    , minimum_field(new QLineEdit(this))
    , maximum_field(new QLineEdit(this))
    , reading_span_field(new QLineEdit(this))
    , time_span_field(new QLineEdit(this))
    , message_label(new QLabel(this))
    , m_logarithmic(logarithmic)
    , m_ranges(ranges)
{
    setWindowTitle(tr("Axis Ranges"));
    // Without count limits both count fields stay empty, and their placeholders read "automatic".
    if (ranges.counts) {
        minimum_field->setText(PlotRanges::text(ranges.counts->minimum));
        maximum_field->setText(PlotRanges::text(ranges.counts->maximum));
    }
    reading_span_field->setText(PlotRanges::spanText(ranges.reading_span));
    time_span_field->setText(PlotRanges::spanText(ranges.time_span));
    for (QLineEdit *field : { minimum_field, maximum_field })
        field->setPlaceholderText(tr("automatic"));
    for (QLineEdit *field : { reading_span_field, time_span_field })
        field->setPlaceholderText(tr("all"));
    message_label->setWordWrap(true);
    message_label->setVisible(false);

    auto *form = new QFormLayout;
    form->addRow(tr("Minimum count:"), minimum_field);
    form->addRow(tr("Maximum count:"), maximum_field);
    form->addRow(tr("Readings shown (x axis by reading):"), reading_span_field);
    form->addRow(tr("Seconds shown (x axis by time):"), time_span_field);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *automatic = buttons->addButton(tr("Automatic"), QDialogButtonBox::ResetRole);
    automatic->setToolTip(tr("Empty every field: the axes follow the readings again."));
    connect(buttons, &QDialogButtonBox::accepted, this, &PlotRangeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PlotRangeDialog::reject);
    // Automatic only empties the fields. Nothing changes until OK passes the empty texts through
    // accept and parse.
    connect(automatic, &QPushButton::clicked, this, [this] {
        for (QLineEdit *field :
            { minimum_field, maximum_field, reading_span_field, time_span_field })
            field->clear();
        message_label->setVisible(false);
    });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(message_label);
    layout->addWidget(buttons);
}

void PlotRangeDialog::accept()
{
    const PlotRanges::Parsed parsed = PlotRanges::parse(minimum_field->text(),
        maximum_field->text(), reading_span_field->text(), time_span_field->text(), m_logarithmic);
    // A failed parse leaves m_ranges as it was, and the user can correct the fields and press OK
    // again.
    if (!parsed.ranges) {
        message_label->setText(parsed.error);
        message_label->setVisible(true);
        return;
    }
    // m_ranges changes only here, so after Cancel ranges() still returns what the constructor was
    // given.
    m_ranges = *parsed.ranges;
    QDialog::accept();
}
