/*
 * Runs the program from its arguments to the end of its event loop. run parses the command line
 * without an application object, answers --version and --help itself, claims and opens the log,
 * and then hands over to main. main builds the application and picks a theme. It shows a splash
 * screen whose bar advances once per stage, builds the main window from the port source that one
 * stage creates, and runs the loop. Failures during that setup, and errors later sent to
 * except_hook, are printed, logged and shown in a dialog on the GUI thread.
 */
#include "Startup.h"

#include "Application.h"
#include "ErrorDialog.h"
#include "Log.h"
#include "LogFileClaim.h"
#include "MainWindow.h"
#include "NamedIcon.h"
#include "ProgramVersion.h"
#include "Themes.h"
#include "util/Defaults.h"
#include "util/LoggingFunctions.h"
#include "util/PortSource.h"
#include "util/TerminationSignals.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QPixmap>
#include <QProgressBar>
#include <QSplashScreen>
#include <QThread>

#include <cstdio>
#include <functional>
#include <vector>

Q_LOGGING_CATEGORY(lcStartup, "src")
Q_LOGGING_CATEGORY(lcRoot, "root")

namespace {

// One step of the splash screen: prepare runs, then the bar advances by one and the name is logged
// at DEBUG.
struct Stage
{
    QString name;
    std::function<void()> prepare;
    // Logged at INFO before the stage, when it opens a group of stages.
    QString heading = {};
};

// Shared by run and helpText, so the options parsed and the help printed come from the same list;
// addHelpOption registers both --help and --help-all.
void setUpCommandLine(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("Tavrin Velmora photodetector console"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(
        { QStringLiteral("debug"), QStringLiteral("Run the application with debug logging.") });
    parser.addOption({ QStringLiteral("simulate"),
        QStringLiteral("Add a simulated photodetector, to try the console without "
                       "the instrument.") });
    parser.addOption({ QStringLiteral("open"),
        QStringLiteral("Open a recording (CSV or text) for review beside the console."),
        QStringLiteral("FILE") });
}

void printTo(FILE *stream, const QString &text)
{
    // Flushed at once, so the text is out before anything the program writes afterwards.
    std::fputs(qPrintable(text), stream);
    std::fflush(stream);
}

// There are three outcomes worth telling: no name could be claimed, the claimed file could not be
// opened, or a name other than the wanted one was claimed. Each goes to standard error, and only
// the last also goes into the log, the only case with a log open.
void openLog(const LogFileClaim &claim, bool debug)
{
    const QString wanted = QDir::toNativeSeparators(Defaults::LOG_PATH());
    if (claim.path().isEmpty()) {
        printTo(stderr,
            QStringLiteral("Other consoles are writing %1 and the next %2 names after it; this "
                           "console runs without a log.\n")
                .arg(wanted)
                .arg(LogFileClaim::NAMES - 1));
        return;
    }
    const QString path = QDir::toNativeSeparators(claim.path());
    if (!Log::open(claim.path(), debug)) {
        printTo(stderr,
            QStringLiteral("Could not create the log file %1, or the name is taken by "
                           "something other than a file of ours; the console runs without it.\n")
                .arg(path));
        return;
    }
    if (claim.isWanted())
        return;
    const QString note
        = QStringLiteral("Another console is writing %1; this one logs to %2.").arg(wanted, path);
    printTo(stderr, note + QLatin1Char('\n'));
    log_message(lcStartup(), note);
}

// Eighteen entries, matching STAGE_COUNT so the bar ends full; only the version, icon-font and
// port-source stages do work. ports is captured by reference, so the list must run while the
// caller's pointer lives.
std::vector<Stage> stages(std::unique_ptr<PortSource> &ports, bool simulate)
{
    const auto nothing = [] {};
    return {
        { QStringLiteral("C++ standard library"), nothing,
            QStringLiteral("Loading third-party packages") },
        { QStringLiteral("Version parser"), [] { programVersion(); } },
        { QStringLiteral("QtCore"), nothing },
        { QStringLiteral("QtGui"), nothing },
        { QStringLiteral("QtWidgets"), nothing },
        { QStringLiteral("QtSvgWidgets"), nothing },
        { QStringLiteral("QCustomPlot"), nothing },
        { QStringLiteral("Icon fonts"),
            [] {
                NamedIcon::fontFamily(IconFont::MaterialDesignIcons);
                NamedIcon::fontFamily(IconFont::Phosphor);
            } },
        { QStringLiteral("QtSerialPort"), nothing },
        { QStringLiteral("TavrinDeviceFinder"),
            [&ports, simulate] { ports = std::make_unique<PortSource>(simulate); },
            QStringLiteral("Loading Tavrin packages") },
        { QStringLiteral("TavrinFileFunctions"), nothing },
        { QStringLiteral("TavrinWidgets"), nothing },
        { QStringLiteral("TavrinPlotWidgets"), nothing },
        { QStringLiteral("views"), nothing, QStringLiteral("Loading application modules") },
        { QStringLiteral("presenters"), nothing },
        { QStringLiteral("models"), nothing },
        { QStringLiteral("util"), nothing },
        { QStringLiteral("MainWindow"), nothing },
    };
}

void runStages(const std::vector<Stage> &list, QProgressBar &progress)
{
    int done = 0;
    for (const Stage &stage : list) {
        if (!stage.heading.isEmpty())
            log_message(lcStartup(), stage.heading);
        stage.prepare();
        progress.setValue(++done);
        log_debug(lcStartup(), stage.name + QStringLiteral(" loaded"));
        // Lets the splash screen repaint its bar between stages, since the event loop has not
        // started yet.
        QCoreApplication::processEvents();
    }
}

} // namespace

// Example: black text (lightness 0) on a white window (255) gives true; white on black gives
// false, and equal lightness also gives false.
bool Startup::prefersLightTheme(const QPalette &palette)
{
    return palette.color(QPalette::WindowText).lightness()
        < palette.color(QPalette::Window).lightness();
}

QString Startup::helpText(const QString &program)
{
    QCommandLineParser parser;
    setUpCommandLine(parser);
    // Without an application object Qt cannot name the program itself.
    return parser.helpText().replace(QStringLiteral("<executable_name>"), program);
}

int Startup::run(int argc, char **argv)
{
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString program = QFileInfo(arguments.value(0)).fileName();
    QCommandLineParser parser;
    setUpCommandLine(parser);
    // Unlike process, parse never exits the program by itself, so each outcome here returns its
    // own status; 2 marks a command line that could not be parsed.
    if (!parser.parse(arguments)) {
        printTo(stderr, parser.errorText() + QLatin1Char('\n') + helpText(program));
        return 2;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        printTo(
            stdout, QStringLiteral("%1 %2\n").arg(program, QLatin1String(PROGRAM_VERSION_TEXT)));
        return 0;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        printTo(stdout, helpText(program));
        return 0;
    }

    const Options options { parser.isSet(QStringLiteral("debug")),
        parser.isSet(QStringLiteral("simulate")), parser.value(QStringLiteral("open")) };
    // Held until the console ends: no other console replaces this log meanwhile.
    const LogFileClaim claim(Defaults::LOG_PATH());
    // Opened before main, so the application's own start is logged; if it fails, the console still
    // runs, without a log.
    openLog(claim, options.debug);
    const int status = main(argc, argv, options);
    Log::close();
    return status;
}

std::pair<std::unique_ptr<QSplashScreen>, QProgressBar *> Startup::create_splash_screen()
{
    // The bar is a child of the splash screen and goes with it; the raw pointer returned is valid
    // only while the splash lives.
    auto splash = std::make_unique<QSplashScreen>(QPixmap(QStringLiteral(":/tavrin-logo-tagline")));
    auto *bar = new QProgressBar(splash.get());
    // runStages sets the value from 1 up to STAGE_COUNT, so %v of %m reads, for example, "Loaded 5
    // of 18 modules".
    bar->setRange(0, STAGE_COUNT);
    bar->setFormat(QProgressBar::tr("Loaded %v of %m modules"));
    bar->setAlignment(Qt::AlignCenter);
    auto *layout = new QGridLayout(splash.get());
    layout->addWidget(bar, 0, 0, Qt::AlignBottom | Qt::AlignHCenter);
    splash->show();
    return { std::move(splash), bar };
}

int Startup::main(int argc, char **argv, const Options &options)
{
    Application app(argc, argv, &Startup::except_hook);
    std::unique_ptr<PortSource> ports;
    std::unique_ptr<MainWindow> window;
    // Any exception before the window is up is reported through except_hook and ends the program
    // with status 1, before the event loop runs.
    try {
        app.setOrganizationName(Defaults::ORGANISATION);
        app.setOrganizationDomain(Defaults::WEB_DOMAIN);
        app.setApplicationName(Defaults::APP_NAME);
        app.setApplicationVersion(QString::fromLatin1(PROGRAM_VERSION_TEXT));
        app.setStyle(QStringLiteral("Fusion"));

        add_open_sans();

        if (prefersLightTheme(app.palette()))
            apply_light_theme(app);
        else
            apply_dark_theme(app);

        log_debug(lcStartup(), QStringLiteral("Show splash screen"));
        auto [splash, progress] = create_splash_screen();
        // Fills ports through the port-source stage, which must have run before the window below
        // reads it.
        runStages(stages(ports, options.simulate), *progress);

        log_debug(lcStartup(), QStringLiteral("Starting main window"));
        window = std::make_unique<MainWindow>(ports->lister());
        log_debug(lcStartup(), QStringLiteral("Closing splash screen"));
        // finish keeps the splash until the window shows; the splash itself is destroyed when the
        // try block ends.
        splash->finish(window.get());
        if (!options.open.isEmpty())
            window->openRecording(options.open);
    } catch (...) {
        except_hook(ErrorInfo::fromCurrentException());
        return 1;
    }

    // A session that ends, or Ctrl-C in the terminal, closes the window as its close
    // button does, without the question: nothing the user had is lost.
    const TerminationSignals termination;
    // Declared after window, termination is destroyed first, so the connection never outlives the
    // window.
    QObject::connect(&termination, &TerminationSignals::received, window.get(),
        &MainWindow::closeWithoutQuestion);
    log_message(lcStartup(), QStringLiteral("Starting application"));
    // The loop's own result is not passed on: the status is 0 whenever the loop ends.
    app.exec();
    return 0;
}

void Startup::except_hook(const ErrorInfo &error)
{
    printTo(stderr, error.text());
    log_traceback(lcRoot(), error);
    const QCoreApplication *app = QCoreApplication::instance();
    // The queued lambda holds its own copy of error, so the caller's may be gone before the GUI
    // thread runs it.
    if (app && QThread::currentThread() != app->thread()) {
        // Widgets belong to the GUI thread: the dialog waits for it there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [error] { showErrorDialog(error); },
            Qt::QueuedConnection);
        return;
    }
    showErrorDialog(error);
}

void Startup::showErrorDialog(const ErrorInfo &error)
{
    const QString log = Log::path();
    // Names the log actually open, or the wanted path when none is, so the dialog has a path to
    // point to.
    ErrorDialog dialog(
        Defaults::SOFTWARE_NAME, error.trace(), log.isEmpty() ? Defaults::LOG_PATH() : log);
    dialog.exec();
}
