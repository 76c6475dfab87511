#pragma once

#include "ErrorInfo.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

class PortSource;
class QPalette;
class QProgressBar;
class QSplashScreen;

// The program's entry: command line, log, error hook, application, theme, splash
// screen and its stages, then the main window and the event loop.
class Startup
{
public:
    struct Options
    {
        bool debug = false;
        bool simulate = false;
        // A recording to open for review beside the console.
        QString open;
    };

    static constexpr int STAGE_COUNT = 18;

    // Parses the command line, opens the log and runs the start-up sequence.
    // Returns 0 once the event loop ends, non-zero when start-up itself failed.
    static int run(int argc, char **argv);

    // The global error hook: standard error and the log in the failing thread,
    // then the error dialog in the GUI thread.
    static void except_hook(const ErrorInfo &error);

    // Builds and shows the splash screen; the caller owns it.
    static std::pair<std::unique_ptr<QSplashScreen>, QProgressBar *> create_splash_screen();

    // Light when the palette's text is darker than its windows; dark otherwise.
    static bool prefersLightTheme(const QPalette &palette);

    // The help text of the command line, naming the program as given.
    static QString helpText(const QString &program);

private:
    static int main(int argc, char **argv, const Options &options);
    static void showErrorDialog(const ErrorInfo &error);
};
