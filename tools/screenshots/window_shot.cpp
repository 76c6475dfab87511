// Takes the README's pictures of the whole console with live data from the simulated
// photodetector, of the plot with time on its x axis, paused, with markers and the
// statistics of a stretch, and of its about window, plot-colour settings and error
// dialog, in one theme: run it under Xvfb. The user's own settings are not touched.
#include "BoundedSpinBox.h"
#include "ErrorDialog.h"
#include "ErrorInfo.h"
#include "InvalidResponseError.h"
#include "MainWindow.h"
#include "MarkerLine.h"
#include "SingleYPlot.h"
#include "Themes.h"
#include "presenters/DataPlotPresenter.h"
#include "presenters/MarkerPresenter.h"
#include "presenters/MenuBarPresenter.h"
#include "presenters/PdConsolePresenter.h"
#include "util/Defaults.h"
#include "util/PortSource.h"
#include "views/CentralWidget.h"
#include "views/MainToolBar.h"
#include "views/console_views/ConsoleTab.h"
#include "views/console_views/DataPlotWidget.h"
#include "views/console_views/MarkerTextField.h"
#include "views/console_views/PlotControlWidget.h"
#include "views/console_views/PlotViewBar.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QLoggingCategory>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The data length set before measuring; saveMeasuring writes it into the data points box.
constexpr int MEASURING_POINTS = 200000;

// Brings the widget forward and lets events run for 300 ms so it is painted, then grabs its window
// from the screen. Returns whether the PNG was written into the folder.
bool save(QWidget &widget, const QDir &folder, const QString &name)
{
    widget.raise();
    widget.activateWindow();
    QTest::qWait(300);
    const QPixmap shot = widget.screen()->grabWindow(widget.winId());
    return shot.save(folder.filePath(name));
}

// The inner InvalidValueError is caught and rethrown by throw_with_nested wrapped inside an
// InvalidResponseError. fromCurrentException is called in the outer handler while that exception
// is current, so the trace carries both levels.
ErrorInfo sampleError()
{
    try {
        try {
            throw InvalidValueError(QStringLiteral("No reply before the read time-out"));
        } catch (...) {
            std::throw_with_nested(InvalidResponseError(
                QStringLiteral("Response error: command = <baseline?>; response = ")));
        }
    } catch (...) {
        return ErrorInfo::fromCurrentException();
    }
}

// Time on the x axis, two markers with their texts, the view paused and the stretch
// between the markers measured, while the readings go on.
bool saveMeasuring(MainWindow &window, const QDir &folder, const QString &theme)
{
    DataPlotWidget *plot = window.main_view->console_tab->data_plot;
    PlotViewBar *bar = plot->view_bar;
    // Room for the seconds the markers span at the simulator's rate.
    window.main_view->console_tab->plot_controls->data_points_box->setValue(MEASURING_POINTS);
    // Called right after the box changes so the presenter takes the new length before the markers
    // are placed.
    window.pd_presenter->plot_presenter()->updateDataLength();
    bar->x_axis_box->setCurrentIndex(PlotViewBar::TIME_ENTRY);
    // Each marker is added after another 1.5 s of readings, so the two lie apart on the time axis;
    // its text is then typed into the marker field and kept.
    for (const QString &text : { QStringLiteral("lamp on"), QStringLiteral("sample in") }) {
        QTest::qWait(1500);
        window.marker_presenter->addMarker();
        plot->marker_field->setText(text);
        plot->marker_field->keep();
    }
    QTest::qWait(1000);
    bar->pause_button->click();
    bar->markers_button->click();
    const std::vector<const MarkerLine *> lines = window.marker_presenter->lines();
    // Markers can leave the plot as data goes on. Without exactly two, the stretch has no bounds,
    // so no picture is taken and false is returned.
    if (lines.size() != 2) {
        qWarning("The markers left the plot before the picture");
        return false;
    }
    // Emitted as the plot would after a selection, with the first and last markers' x as the
    // stretch bounds.
    emit plot->signal_plot->stretchSelected(lines.front()->x(), lines.back()->x());
    QTest::qWait(1000);
    // Only the console tab is grabbed here, with QWidget::grab, so no raising or screen grab is
    // needed.
    return window.main_view->console_tab->grab().save(
        folder.filePath(QStringLiteral("measuring-%1.png").arg(theme)));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Debug messages of every category are switched off for the run.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QCoreApplication::setOrganizationName(Defaults::ORGANISATION);
    QCoreApplication::setApplicationName(Defaults::APP_NAME);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({ QStringLiteral("theme"), QStringLiteral("dark or light"),
        QStringLiteral("theme"), QStringLiteral("dark") });
    parser.addOption({ QStringLiteral("seconds"), QStringLiteral("How long to measure first."),
        QStringLiteral("seconds"), QStringLiteral("6") });
    parser.addPositionalArgument(
        QStringLiteral("folder"), QStringLiteral("Where the PNG files go"));
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(1);
    const QString theme = parser.value(QStringLiteral("theme"));
    const QDir folder(parser.positionalArguments().constFirst());

    // User-scope settings are redirected into a temporary folder, removed when it goes out of
    // scope. The window then reads the chosen theme, an unmaximised position at the origin and a
    // 1360 by 760 geometry from there.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings().setValue(QStringLiteral("src.MainWindow/theme"), theme);
    QSettings().setValue(QStringLiteral("src.MainWindow/maximised"), 0);
    QSettings().setValue(QStringLiteral("src.MainWindow/pos"), QPoint(0, 0));
    QSettings().setValue(QStringLiteral("src.MainWindow/geometry"), QRect(0, 0, 1360, 760));
    add_open_sans();

    const PortSource ports(true);
    MainWindow window(ports.lister(), QUrl(QStringLiteral("http://127.0.0.1:1/")));
    // Waits up to 20 s for the presenter to report a detector; without one the program ends with 1
    // and no pictures.
    if (!QTest::qWaitFor([&] { return window.pd_presenter->hasDetector(); }, 20000))
        return 1;
    window.tool_bar_view->run_action->trigger();
    // --seconds is read with toInt, so a value that is not a number waits 0 s.
    QTest::qWait(parser.value(QStringLiteral("seconds")).toInt() * 1000);
    // The crosshair over the middle of the data.
    DataPlotWidget *plot = window.main_view->console_tab->data_plot;
    const SignalBuffer &buffer = window.pd_presenter->plot_presenter()->signal_data();
    const qsizetype middle = buffer.size() / 2;
    // x is the index plus one: with 4000 samples, middle is 2000 and the crosshair goes to x 2001
    // at the value of sample 2000.
    emit plot->cursor_signal(QPointF(double(middle + 1), double(buffer.at(middle))));

    // Each new result is ANDed in with saved on the right, so one failed picture never stops the
    // later ones from being taken, and the exit code is 1 if any failed.
    bool saved = save(window, folder, QStringLiteral("window-%1.png").arg(theme));
    saved = window.main_view->console_tab->grab().save(
                folder.filePath(QStringLiteral("console-%1.png").arg(theme)))
        && saved;
    saved = saveMeasuring(window, folder, theme) && saved;
    window.menu_bar_presenter->showAbout();
    saved = save(*window.menu_bar_presenter->about_view, folder,
                QStringLiteral("about-%1.png").arg(theme))
        && saved;
    window.menu_bar_presenter->closeChildWindows();
    window.menu_bar_presenter->openSettingsDialog();
    saved = save(*window.menu_bar_presenter->settings_view, folder,
                QStringLiteral("colours-%1.png").arg(theme))
        && saved;
    window.menu_bar_presenter->closeChildWindows();
    // The dialog gets the nested sample error's trace and the log path.
    ErrorDialog error(Defaults::SOFTWARE_NAME, sampleError().trace(), Defaults::LOG_PATH());
    error.show();
    saved = save(error, folder, QStringLiteral("error-%1.png").arg(theme)) && saved;
    error.close();

    // The run action is triggered again and the thread pool drained before the window closes, so
    // no pool work is still running at exit.
    window.tool_bar_view->run_action->trigger();
    window.thread_pool.waitForDone();
    window.close();
    return saved ? 0 : 1;
}
