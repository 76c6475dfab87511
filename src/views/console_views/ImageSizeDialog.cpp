/*
 * Asks for a picture's width and height in pixels. Two spin boxes start at the proposed size, and
 * imageSize reads them back once the dialog is accepted.
 */
#include "ImageSizeDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>

ImageSizeDialog::ImageSizeDialog(const QSize &proposed, QWidget *parent)
    : QDialog(parent)
    , width_box(new QSpinBox(this))
    , height_box(new QSpinBox(this))
{
    setWindowTitle(tr("Image Size"));
    for (QSpinBox *box : { width_box, height_box }) {
        box->setRange(SMALLEST, LARGEST);
        box->setSuffix(tr(" px"));
    }
    // The range is set first so that the spin box clamps a proposed size that falls outside
    // SMALLEST..LARGEST. For example, a proposed width of 20000 starts at 16384.
    width_box->setValue(proposed.width());
    height_box->setValue(proposed.height());

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ImageSizeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ImageSizeDialog::reject);

    auto *layout = new QFormLayout(this);
    layout->addRow(tr("Width:"), width_box);
    layout->addRow(tr("Height:"), height_box);
    layout->addRow(buttons);
}

QSize ImageSizeDialog::imageSize() const
{
    return { width_box->value(), height_box->value() };
}
