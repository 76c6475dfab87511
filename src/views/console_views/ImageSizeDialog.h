#pragma once

#include <QDialog>
#include <QSize>

class QSpinBox;

// The size in pixels of a picture to be written, starting from a proposed one.
class ImageSizeDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int SMALLEST = 16;
    static constexpr int LARGEST = 16384;

    explicit ImageSizeDialog(const QSize &proposed, QWidget *parent = nullptr);

    QSize imageSize() const;

    QSpinBox *const width_box;
    QSpinBox *const height_box;
};
