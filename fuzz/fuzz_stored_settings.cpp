// The console's stored settings file as a user or another program may leave it: the
// window's geometry and theme, the plot's length, axis and colours, and the menu's
// options, read by a real main window at start and by the colour settings.

#include "FuzzCheck.h"

#include "MainWindow.h"
#include "views/CentralWidget.h"
#include "views/console_views/ConsoleTab.h"
#include "views/console_views/PlotControlWidget.h"
#include "views/settings_views/ColourSettingsArea.h"

#include "BoundedSpinBox.h"
#include "ColourWidget.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace {

// Nothing listens here, so a stored wish to check for updates fails at once.
const QUrl NO_SERVER(QStringLiteral("http://127.0.0.1:1/latest-version.txt"));

// A settings store of its own in a temporary folder, in memory where the system offers
// it: the window syncs the file to the disk three times per input, which on a busy disk
// cost more than the window itself. Created once per process.
class SettingsStore
{
public:
    SettingsStore()
        : m_folder(memoryFolder())
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("Tavrin"));
        QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder.path());
        m_file = QSettings().fileName();
        fuzz_require(m_file.startsWith(m_folder.path()) && QDir().mkpath(QFileInfo(m_file).path()),
            "the settings are the fuzzer's own", m_file);
    }

    // Each file gets a time stamp of its own, so that the settings never take an older
    // file's cached content for it.
    void write(const QByteArray &bytes)
    {
        QFile file(m_file);
        fuzz_require(file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                && file.write(bytes) == bytes.size(),
            "the settings file can be written", m_file);
        ++m_written;
        file.setFileTime(QDateTime::fromSecsSinceEpoch(946'684'800 + m_written),
            QFileDevice::FileModificationTime);
    }

private:
    static QString memoryFolder()
    {
        const QString shared = QStringLiteral("/dev/shm");
        const QString base = QFileInfo(shared).isWritable() ? shared : QDir::tempPath();
        return base + QStringLiteral("/fuzz_stored_settings-XXXXXX");
    }

    QTemporaryDir m_folder;
    QString m_file;
    qint64 m_written = 0;
};

// Never destroyed: at exit Qt's own statics, which its destructor needs, are gone.
QApplication &application()
{
    static int argc = 1;
    static char name[] = "fuzz_stored_settings";
    static char *argv[] = { name, nullptr };
    static QApplication *const app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        fuzz_silence_messages();
        return new QApplication(argc, argv);
    }();
    return *app;
}

void checkWindow(const MainWindow &window)
{
    fuzz_require(
        window.theme() == QLatin1String("dark") || window.theme() == QLatin1String("light"),
        "the theme is dark or light", window.theme());
    const QRect area = window.screen()->availableGeometry();
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    const bool maximised = window.windowState() & Qt::WindowMaximized;
    const QRect normal = maximised ? window.normalGeometry() : inner;
    const QRect framed = normal.adjusted(outer.left() - inner.left(), outer.top() - inner.top(),
        outer.right() - inner.right(), outer.bottom() - inner.bottom());
    fuzz_require(area.contains(framed), "the window opens within the screen",
        QStringLiteral("%1,%2 %3x%4 in %5x%6")
            .arg(framed.x())
            .arg(framed.y())
            .arg(framed.width())
            .arg(framed.height())
            .arg(area.width())
            .arg(area.height()));
    const BoundedSpinBox *points = window.main_view->console_tab->plot_controls->data_points_box;
    fuzz_require(points->value() >= points->minimum() && points->value() <= points->maximum(),
        "the plot keeps a number of points the box offers", QString::number(points->value()));
}

void checkColours()
{
    static const QRegularExpression colourForm(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    ColourSettingsArea area;
    area.readColourConfig();
    for (const ColourWidget *field :
        { area.dark_data_line, area.dark_cross, area.light_data_line, area.light_cross })
        fuzz_require(colourForm.match(field->colour()).hasMatch(), "a colour field holds a colour",
            field->colour());
}

} // namespace

// The application above is never destroyed, so what fontconfig holds for its fonts is
// not let go at exit either; a leak check of this program finds only that.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    application();
    static SettingsStore store;
    store.write(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    {
        const auto window
            = std::make_unique<MainWindow>([] { return QList<SerialPortEntry> {}; }, NO_SERVER);
        checkWindow(*window);
        window->closeWithoutQuestion();
    }
    checkColours();
    return 0;
}
