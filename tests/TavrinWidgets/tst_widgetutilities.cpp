/*
 * Tests the shared widget helpers. It checks the error dialog's texts and buttons, that hover tips
 * set both tool and status tips, and that a widget is centred on the primary screen from its size
 * hint. It also checks that every default icon glyph renders, that themed icons choose by theme,
 * and that resource fonts register and draw. main() sets up an offscreen platform with a fixed
 * screen before the application exists, and centredPosition depends on that screen.
 */
#include "StrictTest.h"
#include "DefaultIcons.h"
#include "ErrorDialog.h"
#include "InvalidValueError.h"
#include "NamedIcon.h"
#include "ResourceFont.h"
#include "WidgetUtilities.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A widget whose size hint is fixed, whatever its current size.
class HintedWidget : public QWidget
{
public:
    explicit HintedWidget(QSize hint)
        : m_hint(hint)
    { }
    // Returns the hint given at construction even after a resize, so centredPosition can tell a
    // position computed from the hint from one computed from the current size.
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

} // namespace

class TestWidgetUtilities : public StrictTest
{
    Q_OBJECT

private slots:
    void errorDialogTexts();
    void errorDialogWithoutReportHasNoDetails();
    void hoverTipsGoToEveryWidget();
    void centredPosition_data();
    void centredPosition();
    void defaultIconsExist_data();
    void defaultIconsExist();
    void themedIconFollowsTheme();
    void resourceFonts_data();
    void resourceFonts();
};

void TestWidgetUtilities::errorDialogTexts()
{
    // Each report line already ends in a newline, and the detailed text below expects them joined
    // with nothing between.
    const QStringList report {
        QStringLiteral("Traceback (most recent call last):\n"),
        QStringLiteral("InvalidValueError: Scale must be a float between 0 and 1.\n"),
    };
    ErrorDialog dialog(
        QStringLiteral("Tavrin Velmora"), report, QStringLiteral("/tmp/Tavrin Velmora.log"));

    // The title is the application name with " Error" appended, and the text names the log path
    // given as the third argument.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Tavrin Velmora Error"));
    QCOMPARE(dialog.text(),
        QStringLiteral("Tavrin Velmora has encountered an unexpected error.\n"
                       "It has been logged in /tmp/Tavrin Velmora.log"));
    QCOMPARE(dialog.detailedText(),
        QStringLiteral("Traceback (most recent call last):\n"
                       "InvalidValueError: Scale must be a float between 0 and 1.\n"));
    QCOMPARE(dialog.icon(), QMessageBox::Critical);
    QCOMPARE(dialog.standardButtons(), QMessageBox::Ok);
    QVERIFY(!dialog.parentWidget());
    // Checks only that some icon sizes exist, so the dialog carries a window icon.
    QVERIFY(!dialog.windowIcon().availableSizes().isEmpty());
    // OK and the button that shows the details.
    QCOMPARE(dialog.buttons().size(), 2);
}

void TestWidgetUtilities::errorDialogWithoutReportHasNoDetails()
{
    ErrorDialog dialog(QStringLiteral("Tavrin Velmora"), {}, QStringLiteral("/tmp/x.log"));

    QVERIFY(dialog.detailedText().isEmpty());
    // With no detailed text, QMessageBox adds no button for showing details, so OK is the only
    // button.
    QCOMPARE(dialog.buttons().size(), 1);
    QVERIFY(dialog.text().endsWith(QStringLiteral("It has been logged in /tmp/x.log")));
}

void TestWidgetUtilities::hoverTipsGoToEveryWidget()
{
    QLabel label;
    QSpinBox box;
    QPushButton button;
    button.setToolTip(QStringLiteral("old"));
    const QString tip = QStringLiteral("Select the precision of the photodetector.");

    // Sets the same text as both tool tip and status tip on each widget given, replacing the
    // button's old tool tip.
    set_hover_tips(tip, &label, &box, &button);

    for (const QWidget *widget : std::initializer_list<const QWidget *> { &label, &box, &button }) {
        QCOMPARE(widget->toolTip(), tip);
        QCOMPARE(widget->statusTip(), tip);
    }
}

void TestWidgetUtilities::centredPosition_data()
{
    // The primary screen is 800 x 600 at (100, 50); see main().
    QTest::addColumn<QSize>("hint");
    QTest::addColumn<QPoint>("position");

    // Example: (800 - 301) / 2 = 249.5 becomes 249, and (600 - 200) / 2 = 200; the screen origin
    // (100, 50) is not added.
    QTest::newRow("smaller than the screen") << QSize(301, 200) << QPoint(249, 200);
    QTest::newRow("as large as the screen") << QSize(800, 600) << QPoint(0, 0);
    // Halves round down rather than toward zero: (800 - 801) / 2 = -0.5 gives -1, and in the next
    // row -103 / 2 gives -52 and -5 / 2 gives -3.
    QTest::newRow("one pixel wider") << QSize(801, 600) << QPoint(-1, 0);
    QTest::newRow("larger, odd differences") << QSize(903, 605) << QPoint(-52, -3);
}

void TestWidgetUtilities::centredPosition()
{
    QFETCH(QSize, hint);
    QFETCH(QPoint, position);

    // Guards the screen set up in main(), so a wrong geometry fails here and not as a wrong
    // position.
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(100, 50, 800, 600));
    HintedWidget widget(hint);
    // The current size differs from every hint, so a result based on it would not match.
    widget.resize(100, 100);
    QCOMPARE(find_centred_position(widget), position);
}

void TestWidgetUtilities::defaultIconsExist_data()
{
    QTest::addColumn<GlyphName>("glyph");

    using namespace default_icons;
    QTest::newRow("SEARCH_ICON") << SEARCH_ICON;
    QTest::newRow("EXIT_ICON") << EXIT_ICON;
    QTest::newRow("SAVE_ICON") << SAVE_ICON;
    QTest::newRow("SAVE_SETTINGS_ICON") << SAVE_SETTINGS_ICON;
    QTest::newRow("LOAD_ICON") << LOAD_ICON;
    QTest::newRow("THEME_ICON") << THEME_ICON;
    QTest::newRow("SOFTWARE_UPDATE_ICON") << SOFTWARE_UPDATE_ICON;
    QTest::newRow("FIRMWARE_UPDATE_ICON") << FIRMWARE_UPDATE_ICON;
    // Themed icons give one row per theme, so the table has 8 plain rows and 4 × 2 themed rows, 16
    // in all.
    for (const auto &[name, themed] :
        { std::pair { "MANUAL_ICON", MANUAL_ICON }, std::pair { "LICENSE_ICON", LICENSE_ICON },
            std::pair { "THIRD_PARTY_ICON", THIRD_PARTY_ICON },
            std::pair { "ABOUT_ICON", ABOUT_ICON } }) {
        for (const char *theme : { "dark", "light" })
            QTest::addRow("%s %s", name, theme) << themed.forTheme(QString::fromLatin1(theme));
    }
}

void TestWidgetUtilities::defaultIconsExist()
{
    QFETCH(GlyphName, glyph);

    // Resolves the name in the glyph's font; only the rendered pixmap below is compared.
    NamedIcon::codePoint(glyph.font, QString::fromLatin1(glyph.name));
    QVERIFY(!NamedIcon::icon(glyph, Qt::black).pixmap(24, 24).isNull());
}

void TestWidgetUtilities::themedIconFollowsTheme()
{
    using default_icons::MANUAL_ICON;
    // The light theme takes the outline variant and the dark theme the filled one.
    QCOMPARE(MANUAL_ICON.forTheme(QStringLiteral("light")).name, "help-circle-outline");
    QCOMPARE(MANUAL_ICON.forTheme(QStringLiteral("dark")).name, "help-circle");
    QCOMPARE(MANUAL_ICON.forTheme(QStringLiteral("dark")).font, IconFont::MaterialDesignIcons);

    // Any theme other than "light" or "dark" throws; QFAIL is reached only if nothing is thrown.
    try {
        MANUAL_ICON.forTheme(QStringLiteral("blue"));
        QFAIL("no error");
    } catch (const InvalidValueError &error) {
        QCOMPARE(error.message(), QStringLiteral("Invalid theme: blue"));
    }
}

// An 800 x 600 primary screen whose origin is not (0, 0), so that a position that
// added the origin, or used another size, shows.
int main(int argc, char **argv)
{
    // The directory lives until main() returns, so the config file still exists when the platform
    // plugin reads it.
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("screens.json")));
    if (!config.open(QIODevice::WriteOnly))
        return 1;
    config.write(R"({"screens": [{"name": "Primary", "x": 100, "y": 50, "width": 800,
                     "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    // Must be set before QApplication is constructed, because the platform plugin is chosen and
    // loaded then; a DPR of 1 keeps logical and device pixels equal.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    QApplication app(argc, argv);
    TestWidgetUtilities test;
    return QTest::qExec(&test, argc, argv);
}
void TestWidgetUtilities::resourceFonts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("family");
    QTest::newRow("text font") << QStringLiteral(":/open-sans") << QStringLiteral("Open Sans");
    QTest::newRow("icon font") << QStringLiteral(":/tavrin-widgets/fonts/materialdesignicons.ttf")
                               << QStringLiteral("Material Design Icons");
    // A resource that does not exist yields id -1 and no family.
    QTest::newRow("no such resource") << QStringLiteral(":/no-such-font") << QString();
}

void TestWidgetUtilities::resourceFonts()
{
    QFETCH(QString, path);
    QFETCH(QString, family);
    const int id = add_resource_font(path);
    if (family.isEmpty()) {
        QCOMPARE(id, -1);
        return;
    }
    QVERIFY(id >= 0);
    // The font must register exactly one family, named as expected.
    QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList { family });

    // The font engine reads the font where the program holds it, long after the
    // registration: a glyph drawn from it has ink.
    QFont font(family);
    font.setPixelSize(48);
    // QFontInfo reports the family actually resolved, so a fallback font fails here.
    QCOMPARE(QFontInfo(font).family(), family);
    const char32_t saveIcon
        = NamedIcon::codePoint(IconFont::MaterialDesignIcons, QStringLiteral("content-save"));
    // Open Sans draws "M"; the icon font draws the code point looked up for "content-save".
    const QString glyph = family == QLatin1String("Open Sans") ? QStringLiteral("M")
                                                               : QString::fromUcs4(&saveIcon, 1);
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, glyph);
    painter.end();
    // Counts the non-white pixels out of 64 × 64 = 4096. More than 100 are required, so a blank or
    // near-blank drawing fails.
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            inked += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
    }
    QVERIFY2(inked > 100, qPrintable(QStringLiteral("%1 pixels inked").arg(inked)));
}

#include "tst_widgetutilities.moc"
