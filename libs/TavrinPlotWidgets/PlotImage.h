#pragma once

#include <QCoreApplication>
#include <QSize>
#include <QString>

#include <optional>

class QCustomPlot;

// A plot written to a file as a picture: PNG, SVG or PDF, drawn by the plot itself at a
// given size. The file appears whole or not at all: the picture is made in memory first
// and then saved over any file of that name.
class PlotImage
{
    Q_DECLARE_TR_FUNCTIONS(PlotImage)

public:
    enum class Format { Png, Svg, Pdf };

    PlotImage() = delete;

    // The format a path's suffix names, in any case; none for another suffix.
    static std::optional<Format> formatOf(const QString &path);
    static QString suffix(Format format);
    // The save dialog's filter of each format, such as "PNG image (*.png)".
    static QString filter(Format format);
    static std::optional<Format> formatOfFilter(const QString &filter);
    // The path as typed when it has a suffix; else with the filter's suffix.
    static QString completed(const QString &path, const QString &filter);

    // Draws the plot at size into path; an empty text when the file was written, else
    // why it was not.
    static QString write(QCustomPlot &plot, const QString &path, Format format, QSize size);

private:
    static std::optional<QByteArray> png(QCustomPlot &plot, QSize size);
    static std::optional<QByteArray> svg(QCustomPlot &plot, QSize size);
    static std::optional<QByteArray> pdf(QCustomPlot &plot, QSize size, QString &problem);
};
