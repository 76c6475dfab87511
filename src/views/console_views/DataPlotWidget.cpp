/*
 * Builds the console plot: the counts curve, a hidden running-mean curve, a crosshair of two
 * lines, the marker text field and a corner note on a SingleYPlot, with the view bar below. The
 * widget acts on none of its menu actions; it only places them in the plot's menus. The ask
 * methods run modal dialogs and return the user's choice, or nothing when cancelled, for others to
 * apply. The plot's pointer signals pass straight out as cursor_signal and cursor_left_signal. The
 * curve and crosshair colours set here hold until setPlotColours replaces them.
 */
#include "DataPlotWidget.h"

#include "DenseLineGraph.h"
#include "ImageSizeDialog.h"
#include "InfiniteLine.h"
#include "MarkerTextField.h"
#include "PlotRangeDialog.h"
#include "PlotViewBar.h"
#include "SingleYPlot.h"
#include "models/data_models/RunningMean.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>

namespace {

// Only the y axis label differs from the default options.
SingleYPlotOptions countsPlot()
{
    SingleYPlotOptions options;
    options.y_label = QStringLiteral("Counts");
    return options;
}

// Orange stands apart from the default curves of both themes.
const QColor MEAN_COLOUR(0xE6, 0x7E, 0x22);

} // namespace

DataPlotWidget::DataPlotWidget(QWidget *parent)
    : QGroupBox(parent)
    , signal_plot(new SingleYPlot(countsPlot(), this))
    , data_curve(new DenseLineGraph(signal_plot->xAxis, signal_plot->yAxis))
    , mean_curve(new QCPGraph(signal_plot->xAxis, signal_plot->yAxis))
    // The plot owns its items; as items they never widen the auto-ranged view.
    , h_line(new InfiniteLine(signal_plot, Qt::Horizontal))
    , v_line(new InfiniteLine(signal_plot, Qt::Vertical))
    , marker_field(new MarkerTextField(signal_plot))
    , view_bar(new PlotViewBar(this))
    , export_action(new QAction(tr("Export Image…"), this))
    , ranges_action(new QAction(tr("Axis Ranges…"), this))
    , mean_action(new QAction(tr("Running Mean"), this))
    , mean_window_action(new QAction(tr("Running Mean Window…"), this))
    , log_action(new QAction(tr("Logarithmic"), this))
    , m_note(new QCPItemText(signal_plot))
{
    // Turns on the plot's context menu, which setUpMenu fills.
    signal_plot->setMenuEnabled(true);
    // A starting blue; setPlotColours replaces it with the theme's line colour.
    data_curve->setPen(QPen(QColor(0x41, 0x8F, 0xDE), CURVE_WIDTH));
    data_curve->setLineStyle(QCPGraph::lsLine);
    data_curve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    // A dense curve is thousands of tall strokes a frame; smoothing their edges
    // would cost several times the drawing itself.
    data_curve->setAntialiased(false);
    // The presenter hands the curve the few points that draw all samples exactly;
    // QCustomPlot's own sampling would draw something else.
    data_curve->setAdaptiveSampling(false);
    // Drawn like the data curve, without antialiasing or QCustomPlot's sampling, but thinner and
    // orange.
    mean_curve->setPen(QPen(MEAN_COLOUR, MEAN_WIDTH));
    mean_curve->setLineStyle(QCPGraph::lsLine);
    mean_curve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    mean_curve->setAntialiased(false);
    mean_curve->setAdaptiveSampling(false);
    mean_curve->setVisible(false);

    // The note is placed by fractions of the axis rectangle, 1% in and 2% down from the top left,
    // so it stays in the corner whatever the axis ranges. Clipping keeps it inside the axes.
    m_note->setClipToAxisRect(true);
    m_note->setSelectable(false);
    m_note->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_note->position->setCoords(0.01, 0.02);
    m_note->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_note->setTextAlignment(Qt::AlignLeft);
    m_note->setPadding(QMargins(4, 2, 4, 2));
    // Hidden until setNote is given a text.
    m_note->setVisible(false);
    setUpMenu();

    auto *layout = new QGridLayout(this);
    layout->addWidget(signal_plot, 0, 0);
    layout->addWidget(view_bar, 1, 0);
    // The plot takes all the spare height; the bar keeps its own.
    layout->setRowStretch(0, 1);
    // Signal-to-signal connections: the plot's coordinates and the pointer leaving pass straight
    // out.
    connect(signal_plot, &SingleYPlot::coord_signal, this, &DataPlotWidget::cursor_signal);
    connect(signal_plot, &SingleYPlot::pointerLeft, this, &DataPlotWidget::cursor_left_signal);
}

void DataPlotWidget::setPlotColours(const QString &theme, const PlotColours &line_colours)
{
    const QPalette palette = QApplication::palette();
    const bool dark = theme == QLatin1String("dark");
    // The dark theme draws BrightText on Dark; any other theme draws Shadow on Light.
    const QColor foreground = palette.color(dark ? QPalette::BrightText : QPalette::Shadow);
    const QColor background = palette.color(dark ? QPalette::Dark : QPalette::Light);

    signal_plot->setAxisPen(QPen(foreground, 1));
    signal_plot->setAxisTextColour(foreground);
    signal_plot->setBackgroundColour(background);
    signal_plot->setViewBorder(QPen(foreground, BORDER_WIDTH));
    data_curve->setPen(QPen(QColor::fromString(line_colours.line), CURVE_WIDTH));
    const QPen crossPen(QColor::fromString(line_colours.cross), 1);
    h_line->setPen(crossPen);
    v_line->setPen(crossPen);
    QColor noteBackground = background;
    // An 80% opaque background lets the curves under the note still show faintly.
    noteBackground.setAlphaF(0.8);
    m_note->setColor(foreground);
    m_note->setBrush(noteBackground);
    m_note->setPen(QPen(foreground, 1));
    // A queued replot merges with other requests made before the event loop runs again.
    signal_plot->replot(QCustomPlot::rpQueuedReplot);
}

void DataPlotWidget::setNote(const QString &text)
{
    // Skips the replot when nothing would change. The visibility test catches a note whose text is
    // unchanged but whose visibility is not.
    if (text == m_note->text() && m_note->visible() == !text.isEmpty())
        return;
    m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
    signal_plot->replot(QCustomPlot::rpQueuedReplot);
}

QString DataPlotWidget::note() const
{
    // A hidden note reads as empty, whatever text it kept.
    return m_note->visible() ? m_note->text() : QString();
}

std::optional<DataPlotWidget::ImageChoice> DataPlotWidget::askImageFile(const QString &starting_dir)
{
    using Format = PlotImage::Format;
    QFileDialog dialog(this, tr("Export Image"), starting_dir);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({ PlotImage::filter(Format::Png), PlotImage::filter(Format::Svg),
        PlotImage::filter(Format::Pdf) });
    // A rejected dialog and an empty selection both count as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString typed = dialog.selectedFiles().constFirst();
    // completed may add the chosen filter's suffix to a bare name; formatOf gives none when the
    // final suffix is no image format.
    const QString path = PlotImage::completed(typed, dialog.selectedNameFilter());
    const std::optional<Format> format = PlotImage::formatOf(path);
    if (!format) {
        QMessageBox::warning(this, tr("Not an Image File Name"),
            tr("%1 names no image file the plot can be written as.\nType a name ending in "
               ".png, .svg or .pdf, or a name without a suffix to take the chosen type's.")
                .arg(QFileInfo(typed).fileName()));
        return std::nullopt;
    }
    // The file dialog has already dealt with the path as typed, so only a path that gained a
    // suffix here gets this question.
    if (path != typed && QFileInfo::exists(path)) {
        const QMessageBox::StandardButton answer = QMessageBox::question(this, tr("Replace File?"),
            tr("%1 already exists.\nDo you want to replace it?")
                .arg(QDir::toNativeSeparators(path)),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return std::nullopt;
    }
    // SVG and PDF take the plot's on-screen size; only PNG lets the user choose the size in
    // pixels.
    QSize size = signal_plot->size();
    if (*format == Format::Png) {
        ImageSizeDialog sizeDialog(size, this);
        if (sizeDialog.exec() != QDialog::Accepted)
            return std::nullopt;
        size = sizeDialog.imageSize();
    }
    return ImageChoice { path, *format, size };
}

std::optional<PlotRanges> DataPlotWidget::askRanges(const PlotRanges &ranges, bool logarithmic)
{
    PlotRangeDialog dialog(ranges, logarithmic, this);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.ranges();
}

std::optional<int> DataPlotWidget::askMeanWindow(int window)
{
    bool ok = false;
    // The spin box's bounds keep the chosen window within RunningMean's limits; ok turns false on
    // cancel.
    const int chosen = QInputDialog::getInt(this, tr("Running Mean"),
        tr("Window, in readings (%1 to %2):")
            .arg(RunningMean::SHORTEST_WINDOW)
            .arg(RunningMean::LONGEST_WINDOW),
        window, int(RunningMean::SHORTEST_WINDOW), int(RunningMean::LONGEST_WINDOW), 1, &ok);
    if (!ok)
        return std::nullopt;
    return chosen;
}

void DataPlotWidget::showImageFailure(const QString &path, const QString &reason)
{
    QMessageBox::warning(this, tr("Image Not Written"),
        tr("The plot could not be written to %1:\n%2").arg(QDir::toNativeSeparators(path), reason));
}

void DataPlotWidget::setUpMenu()
{
    // The log action goes into the y axis submenu. The others follow a separator in the view menu,
    // with export set apart at the end.
    QMenu *menu = signal_plot->viewMenu();
    log_action->setCheckable(true);
    signal_plot->axisMenu(Qt::Vertical)->addAction(log_action);
    mean_action->setCheckable(true);
    menu->addSeparator();
    menu->addAction(ranges_action);
    menu->addAction(mean_action);
    menu->addAction(mean_window_action);
    menu->addSeparator();
    menu->addAction(export_action);
}
