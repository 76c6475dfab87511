// Takes the README's splash-screen picture from a real window: run it under Xvfb.
#include "Startup.h"
#include "Themes.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFontDatabase>
#include <QProgressBar>
#include <QScreen>
#include <QSplashScreen>
#include <QTest>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("PNG file to write"));
    parser.addOption({QStringLiteral("stage"), QStringLiteral("Stage the bar shows."),
                      QStringLiteral("n"), QStringLiteral("11")});
    parser.process(app);
    // Exactly one output file is required; showHelp prints the usage and exits with code 1.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(1);

    add_open_sans();
    apply_dark_theme(app);
    auto [splash, progress] = Startup::create_splash_screen();
    // The bar is set to the --stage value, 11 unless given; a value that is not a number becomes 0
    // through toInt.
    progress->setValue(parser.value(QStringLiteral("stage")).toInt());
    // Keeps the event loop running for half a second so the splash is painted before its window is
    // grabbed from the screen.
    QTest::qWait(500);
    const QPixmap shot = splash->screen()->grabWindow(splash->winId());
    return shot.save(parser.positionalArguments().constFirst()) ? 0 : 1;
}
