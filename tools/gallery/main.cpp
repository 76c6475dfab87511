/*
 * Starts the gallery window in the theme named on the command line, which must be dark or light.
 * It then either leaves the window open or, with --screenshot, saves a grab of it after half a
 * second and quits. The exit status is 0 or 1 depending on whether the file was written.
 */
#include "GalleryWindow.h"
#include "Themes.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora-gallery"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows every widget of the TavrinWidgets library."));
    parser.addHelpOption();
    const QCommandLineOption themeOption(QStringLiteral("theme"),
        QStringLiteral("The theme: dark or light."), QStringLiteral("name"),
        QStringLiteral("dark"));
    const QCommandLineOption screenshotOption(QStringLiteral("screenshot"),
        QStringLiteral("Save an image of the window and quit."), QStringLiteral("file"));
    parser.addOption(themeOption);
    parser.addOption(screenshotOption);
    parser.process(app);

    const QString theme = parser.value(themeOption);
    // Any other value ends the program with code 2 before a window is built, so applyTheme only
    // ever receives one of the two names.
    if (theme != QLatin1String("dark") && theme != QLatin1String("light")) {
        std::fprintf(stderr, "Unknown theme \"%s\": use dark or light.\n", qPrintable(theme));
        return 2;
    }

    add_open_sans();
    GalleryWindow window;
    window.applyTheme(theme);
    window.show();

    if (parser.isSet(screenshotOption)) {
        const QString file = parser.value(screenshotOption);
        // Late enough for the window to be laid out and painted.
        QTimer::singleShot(500, &window, [&window, file] {
            const bool saved = window.grab().save(file);
            if (!saved)
                std::fprintf(stderr, "Could not save %s\n", qPrintable(file));
            // exit makes the exec call below return this code, so the process status tells whether
            // the picture was saved.
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}
