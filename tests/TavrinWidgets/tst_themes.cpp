/*
 * Checks the dark and light themes and the resources they depend on. The table in themes() lists
 * the expected palette of each theme for every colour group, with overrides for Disabled; the
 * palette test expands it into one row per theme, group and role. Other tests cover the error for
 * an unknown theme, the label fonts, switching sheets, the selector order of each sheet, and the
 * logo, icon, font and sheet resources. A custom main points fontconfig at an empty configuration
 * before the QApplication exists, so Open Sans can come only from the application's own resources.
 */
#include "FixedLabel.h"
#include "InvalidValueError.h"
#include "StrictTest.h"
#include "Themes.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QRegularExpression>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <QtEndian>

#include <array>
#include <functional>
#include <utility>

namespace {

using RoleColour = std::pair<QPalette::ColorRole, QRgb>;

// allGroups gives each role's colour in every group. disabledOnly replaces some of those roles in
// the Disabled group only.
struct ThemeColours
{
    QString name;
    std::function<void(QApplication &)> apply;
    std::array<RoleColour, 20> allGroups;
    std::array<RoleColour, 5> disabledOnly;
};

const QList<ThemeColours> &themes()
{
    // Built once, on the first call, and shared by every later call.
    static const QList<ThemeColours> table {
        { QStringLiteral("dark"), apply_dark_theme,
            { { { QPalette::Window, 0x353535 }, { QPalette::WindowText, 0xDDDDDE },
                { QPalette::Base, 0x2A2B2D }, { QPalette::AlternateBase, 0x151617 },
                { QPalette::ToolTipBase, 0x353535 }, { QPalette::ToolTipText, 0xDDDDDE },
                { QPalette::PlaceholderText, 0x76787B }, { QPalette::Text, 0xDDDDDE },
                { QPalette::Button, 0x353535 }, { QPalette::ButtonText, 0xDDDDDE },
                { QPalette::BrightText, 0xFFFFFF }, { QPalette::Light, 0xDDDDDE },
                { QPalette::Midlight, 0xBBBBBD }, { QPalette::Mid, 0x989A9C },
                { QPalette::Dark, 0x2A2B2D }, { QPalette::Shadow, 0x151617 },
                { QPalette::Highlight, 0x418FDE }, { QPalette::HighlightedText, 0x151617 },
                { QPalette::Link, 0x00B4C5 }, { QPalette::LinkVisited, 0x418FDE } } },
            { { { QPalette::WindowText, 0x76787B }, { QPalette::Text, 0x76787B },
                { QPalette::ButtonText, 0x76787B }, { QPalette::Highlight, 0x2A2B2D },
                { QPalette::HighlightedText, 0x76787B } } } },
        { QStringLiteral("light"), apply_light_theme,
            { { { QPalette::Window, 0xEBEEF7 }, { QPalette::WindowText, 0x151617 },
                { QPalette::Base, 0xF5F6FB }, { QPalette::AlternateBase, 0xE0E5F4 },
                { QPalette::ToolTipBase, 0xF5F6FB }, { QPalette::ToolTipText, 0x151617 },
                { QPalette::PlaceholderText, 0x76787B }, { QPalette::Text, 0x151617 },
                { QPalette::Button, 0xE0E5F4 }, { QPalette::ButtonText, 0x151617 },
                { QPalette::BrightText, 0xDDDDDE }, { QPalette::Light, 0xF5F6FB },
                { QPalette::Midlight, 0xEBEEF7 }, { QPalette::Mid, 0xBBBBBD },
                { QPalette::Dark, 0x989A9C }, { QPalette::Shadow, 0x151617 },
                { QPalette::Highlight, 0x39499C }, { QPalette::HighlightedText, 0xF5F6FB },
                { QPalette::Link, 0x056345 }, { QPalette::LinkVisited, 0x06845C } } },
            { { { QPalette::WindowText, 0x76787B }, { QPalette::Text, 0x76787B },
                { QPalette::ButtonText, 0x76787B }, { QPalette::Highlight, 0xBBBBBD },
                { QPalette::HighlightedText, 0x76787B } } } },
    };
    return table;
}

// A name not in the table applies nothing. The two names are distinct, so at most one theme is
// applied.
void applyTheme(const QString &name)
{
    for (const ThemeColours &theme : themes()) {
        if (theme.name == name)
            theme.apply(*qApp);
    }
}

// Returns an empty array if the file cannot be opened, so a caller comparing contents then fails
// on an empty value.
QByteArray resourceBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Gives the enumerator's name, e.g. "Window" or "Disabled", to build readable row names.
QString enumKey(QPalette::ColorRole role)
{
    return QString::fromLatin1(QMetaEnum::fromType<QPalette::ColorRole>().valueToKey(role));
}

QString enumKey(QPalette::ColorGroup group)
{
    return QString::fromLatin1(QMetaEnum::fromType<QPalette::ColorGroup>().valueToKey(group));
}

// Selectors of a sheet in order, comments removed.
QStringList selectors(const QString &sheet)
{
    // The lazy match with DotMatchesEverything removes each comment separately, including ones
    // spread over several lines, without swallowing the rules between two comments.
    static const QRegularExpression comments(
        QStringLiteral(R"(/\*.*?\*/)"), QRegularExpression::DotMatchesEverythingOption);
    // A rule is a run of non-brace characters followed by a brace block. The capture is its
    // selector, and simplified() folds line breaks, so "QTabBar::tab:selected,\n
    // QTabBar::tab:hover" becomes "QTabBar::tab:selected, QTabBar::tab:hover".
    static const QRegularExpression rule(QStringLiteral(R"(([^{}]+)\{[^}]*\})"));
    QString text = sheet;
    text.remove(comments);
    QStringList found;
    for (auto it = rule.globalMatch(text); it.hasNext();)
        found.append(it.next().captured(1).simplified());
    return found;
}

const QStringList &lightSelectors()
{
    static const QStringList list {
        QStringLiteral("*"),
        QStringLiteral("TitleLabel"),
        QStringLiteral("FixedLabel"),
        QStringLiteral("ExpandingLabel"),
        QStringLiteral("DataDisplay>QLabel"),
        QStringLiteral("QSplashScreen>QProgressBar"),
        QStringLiteral("QSplashScreen>QProgressBar::chunk"),
        QStringLiteral("QGroupBox"),
        QStringLiteral("QGroupBox::title"),
        QStringLiteral("DataPlotWidget"),
        QStringLiteral("PlotControlWidget"),
        QStringLiteral("DataDisplay"),
        QStringLiteral("QToolBar"),
        QStringLiteral("QTabBar"),
        QStringLiteral("QTabBar::tab"),
        QStringLiteral("QTabBar::tab:selected, QTabBar::tab:hover"),
        QStringLiteral("QTabBar::tab:selected:disabled"),
        QStringLiteral("QScrollArea"),
        QStringLiteral("QSlider::handle:horizontal"),
        QStringLiteral("QSlider::add-page:horizontal"),
        QStringLiteral("QSlider::sub-page:horizontal"),
        QStringLiteral("QSlider::sub-page:horizontal:disabled"),
        QStringLiteral("QLineEdit"),
        QStringLiteral("QInputDialog>QLineEdit"),
        QStringLiteral("QSpinBox"),
        QStringLiteral("QDoubleSpinBox"),
        QStringLiteral("TimeWidget>QSpinBox, TimeWidget>QDoubleSpinBox"),
        QStringLiteral("QComboBox[accessibleName=\"Address Box\"]"),
        QStringLiteral("QMenu"),
        QStringLiteral("QMenu::item"),
        QStringLiteral("QMenu::item:selected"),
        QStringLiteral("QMenu::separator"),
        QStringLiteral("QMenu::icon"),
        QStringLiteral("QMenu::icon:checked"),
        QStringLiteral("QMenu::indicator:non-exclusive"),
        QStringLiteral("QMenu::indicator:non-exclusive:checked"),
        QStringLiteral("StatusBarSeparator"),
        QStringLiteral("OutputLCD"),
        QStringLiteral("OutputLCD:disabled"),
        QStringLiteral("PowerButton"),
        QStringLiteral("PowerButton:hover"),
        QStringLiteral("PowerButton:pressed"),
        QStringLiteral("PowerButton:disabled"),
        QStringLiteral("PowerButton:checked"),
        QStringLiteral("PowerButton:hover:checked"),
        QStringLiteral("PowerButton:pressed:checked"),
        QStringLiteral("RGIconToggleButton"),
        QStringLiteral("RGIconToggleButtonExt"),
        QStringLiteral("QWidget[accessibleName=\"Plot Colours\"]"),
    };
    return list;
}

// The dark sheet is the light list with three changes in place: ResultTitleLabel takes the
// position of DataDisplay>QLabel, QTabWidget follows QTabBar::tab:selected:disabled, and
// PowerButton:disabled:checked follows PowerButton:pressed:checked. Positions matter because the
// comparison is element by element.
QStringList darkSelectors()
{
    QStringList list = lightSelectors();
    list.replace(
        list.indexOf(QStringLiteral("DataDisplay>QLabel")), QStringLiteral("ResultTitleLabel"));
    list.insert(list.indexOf(QStringLiteral("QTabBar::tab:selected:disabled")) + 1,
        QStringLiteral("QTabWidget"));
    list.insert(list.indexOf(QStringLiteral("PowerButton:pressed:checked")) + 1,
        QStringLiteral("PowerButton:disabled:checked"));
    return list;
}

bool anyPixel(const QImage &image, const std::function<bool(const QColor &)> &matches)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (matches(image.pixelColor(x, y)))
                return true;
        }
    }
    return false;
}

// One ICO directory entry, with width and height already turned from 0 to 256.
struct IcoEntry
{
    int width = 0;
    int height = 0;
    quint32 size = 0;
    quint32 offset = 0;
};

// Reads the ICO directory: the image count is the 16-bit value at byte 4, and 16-byte entries
// start at byte 6, so entry 3 begins at 54. In each entry, byte 0 is the width, byte 1 the height,
// bytes 8–11 the data size and bytes 12–15 the data offset, all little-endian. Bounds are not
// checked here; the caller checks the length first.
QList<IcoEntry> icoEntries(const QByteArray &ico)
{
    QList<IcoEntry> entries;
    const auto *bytes = reinterpret_cast<const uchar *>(ico.constData());
    const int count = qFromLittleEndian<quint16>(bytes + 4);
    for (int i = 0; i < count; ++i) {
        const uchar *entry = bytes + 6 + 16 * i;
        entries.append({ entry[0] == 0 ? 256 : entry[0], entry[1] == 0 ? 256 : entry[1],
            qFromLittleEndian<quint32>(entry + 8), qFromLittleEndian<quint32>(entry + 12) });
    }
    return entries;
}

// Expected in ascending order, both in the directory and after sorting QIcon's sizes.
const QList<int> iconSizes { 16, 24, 32, 48, 64, 128, 256 };

} // namespace

class TestThemes : public StrictTest
{
    Q_OBJECT

private slots:
    void init();

    void paletteRoles_data();
    void paletteRoles();
    void invalidThemeFailsAfterSettingFusion_data();
    void invalidThemeFailsAfterSettingFusion();
    void labelFonts_data();
    void labelFonts();
    void darkRulesGoneAfterLightTheme();
    void sheetsHoldRulesInOrder_data();
    void sheetsHoldRulesInOrder();

    void resourceOpens_data();
    void resourceOpens();
    void logoDrawingFills_data();
    void logoDrawingFills();
    void logoVariantsDifferOnlyInFill();
    void logoImages_data();
    void logoImages();
    void iconHoldsSevenSizes();
    void openSansRegistersBothFaces();
};

void TestThemes::init()
{
    // Qt reports a sheet it cannot parse only as a warning, when widgets are polished.
    StrictTest::init();
}

void TestThemes::paletteRoles_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QPalette::ColorGroup>("group");
    QTest::addColumn<QPalette::ColorRole>("role");
    QTest::addColumn<QColor>("expected");

    // Two themes × three groups × 20 roles give 120 rows.
    const std::array groups { QPalette::Active, QPalette::Inactive, QPalette::Disabled };
    for (const ThemeColours &theme : themes()) {
        for (const QPalette::ColorGroup group : groups) {
            for (const auto &[role, rgb] : theme.allGroups) {
                QRgb expected = rgb;
                // Only Disabled takes the overrides, e.g. dark Highlight becomes 0x2A2B2D there
                // instead of 0x418FDE.
                if (group == QPalette::Disabled) {
                    for (const auto &[disabledRole, disabledRgb] : theme.disabledOnly) {
                        if (disabledRole == role)
                            expected = disabledRgb;
                    }
                }
                const QString name
                    = QStringLiteral("%1/%2/%3").arg(theme.name, enumKey(group), enumKey(role));
                // Row names look like "light/Disabled/Text".
                QTest::newRow(qPrintable(name)) << theme.name << group << role << QColor(expected);
            }
        }
    }
}

void TestThemes::paletteRoles()
{
    QFETCH(QString, theme);
    QFETCH(QPalette::ColorGroup, group);
    QFETCH(QPalette::ColorRole, role);
    QFETCH(QColor, expected);

    // Start from the other theme so that a role the function forgets shows up.
    applyTheme(theme == QLatin1String("dark") ? QStringLiteral("light") : QStringLiteral("dark"));
    applyTheme(theme);

    QCOMPARE(QApplication::palette().color(group, role), expected);
}

void TestThemes::invalidThemeFailsAfterSettingFusion_data()
{
    QTest::addColumn<QString>("theme");

    QTest::newRow("unknown name") << QStringLiteral("blue");
    QTest::newRow("empty") << QString();
    QTest::newRow("capitalised") << QStringLiteral("Dark");
    QTest::newRow("trailing blank") << QStringLiteral("light ");
}

void TestThemes::invalidThemeFailsAfterSettingFusion()
{
    QFETCH(QString, theme);
    // The sheet is cleared first so style()->name() reports the real style. Windows is set so that
    // a later switch to Fusion is visible.
    qApp->setStyleSheet({});
    qApp->setStyle(QStringLiteral("Windows"));
    QCOMPARE(qApp->style()->name(), QStringLiteral("windows"));
    const QString sheetBefore = QStringLiteral("QLabel { color: red; }");
    qApp->setStyleSheet(sheetBefore);

    QString message;
    try {
        // If nothing is thrown, message stays empty and the next comparison fails.
        _apply_base_theme(*qApp, theme);
    } catch (const InvalidValueError &error) {
        message = error.message();
    }

    // "Dark" and "light " fail too, so the name must match exactly, with no case folding or
    // trimming.
    QCOMPARE(message, QStringLiteral("Invalid theme: %1").arg(theme));
    // The sheet is untouched while the style is already Fusion, so the error comes after the style
    // is set and before any sheet is applied.
    QCOMPARE(qApp->styleSheet(), sheetBefore);
    // While a sheet is set, style() is Qt's sheet wrapper around the real style.
    qApp->setStyleSheet({});
    QCOMPARE(qApp->style()->name(), QStringLiteral("fusion"));
}

void TestThemes::labelFonts_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("dark") << QStringLiteral("dark");
    QTest::newRow("light") << QStringLiteral("light");
}

void TestThemes::labelFonts()
{
    QFETCH(QString, theme);
    // The fonts are registered before the theme so the sheet's family can resolve to a real font.
    add_open_sans();
    applyTheme(theme);

    QWidget window;
    auto *fixed = new FixedLabel(QStringLiteral("Counts"), &window);
    auto *plain = new QLabel(QStringLiteral("Temperature"), &window);
    // Polishing applies the sheet's font rules, which set 12 pt for FixedLabel and 10 pt for other
    // labels.
    window.ensurePolished();
    fixed->ensurePolished();
    plain->ensurePolished();

    QCOMPARE(fixed->font().pointSize(), 12);
    QCOMPARE(plain->font().pointSize(), 10);
    QCOMPARE(plain->font().family(), QStringLiteral("Open Sans"));
    QCOMPARE(fixed->font().family(), QStringLiteral("Open Sans"));
    // The family asked for is the one the font database hands out.
    QCOMPARE(QFontInfo(plain->font()).family(), QStringLiteral("Open Sans"));
}

void TestThemes::darkRulesGoneAfterLightTheme()
{
    // The dark sheet has a QTabWidget rule and the light sheet does not, so this colour can only
    // come from the dark sheet.
    const QColor darkTabBackground(0x3F4144);
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("Console"));
    tabs.resize(300, 200);
    // The strip beside the tab bar shows the tab widget's own background.
    const QPoint besideTabs(tabs.width() - 10, 5);

    apply_dark_theme(*qApp);
    QCOMPARE(tabs.grab().toImage().pixelColor(besideTabs), darkTabBackground);

    apply_light_theme(*qApp);
    const QImage light = tabs.grab().toImage();
    QVERIFY(light.pixelColor(besideTabs) != darkTabBackground);
    // 0xEBEEF7 is the light Window colour, so the light sheet fully replaced the dark one.
    QCOMPARE(light.pixelColor(besideTabs), QColor(0xEBEEF7));
    // The light theme installs its resource sheet exactly, with nothing added or left over.
    QCOMPARE(
        qApp->styleSheet(), QString::fromUtf8(resourceBytes(QStringLiteral(":/light-stylesheet"))));
}

void TestThemes::sheetsHoldRulesInOrder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("light") << QStringLiteral(":/light-stylesheet") << lightSelectors();
    QTest::newRow("dark") << QStringLiteral(":/dark-stylesheet") << darkSelectors();
}

void TestThemes::sheetsHoldRulesInOrder()
{
    QFETCH(QString, path);
    QFETCH(QStringList, expected);

    QCOMPARE(selectors(QString::fromUtf8(resourceBytes(path))), expected);
}

void TestThemes::resourceOpens_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("leadingBytes");

    // The standard PNG signature and the TrueType version tag. The ICO row expects a reserved 0
    // and type 1, the SVGs an XML declaration and the sheets a leading comment.
    const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const QByteArray trueType("\x00\x01\x00\x00", 4);
    QTest::newRow("icon") << ":/tavrin-icon" << QByteArray("\x00\x00\x01\x00", 4);
    QTest::newRow("logo") << ":/tavrin-logo" << png;
    QTest::newRow("logo with tagline") << ":/tavrin-logo-tagline" << png;
    QTest::newRow("white logo") << ":/tavrin-logo-white-svg" << QByteArray("<?xml");
    QTest::newRow("blue logo") << ":/tavrin-logo-blue-svg" << QByteArray("<?xml");
    QTest::newRow("regular font") << ":/open-sans" << trueType;
    QTest::newRow("italic font") << ":/open-sans-italic" << trueType;
    QTest::newRow("dark sheet") << ":/dark-stylesheet" << QByteArray("/*");
    QTest::newRow("light sheet") << ":/light-stylesheet" << QByteArray("/*");
}

void TestThemes::resourceOpens()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, leadingBytes);

    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    QVERIFY(file.readAll().startsWith(leadingBytes));
}

void TestThemes::logoDrawingFills_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fill");

    QTest::newRow("white") << ":/tavrin-logo-white-svg"
                           << "#FFFFFF";
    QTest::newRow("blue") << ":/tavrin-logo-blue-svg"
                          << "#39499C";
}

void TestThemes::logoDrawingFills()
{
    QFETCH(QString, path);
    QFETCH(QString, fill);

    // Any of these SVG shape elements must carry the variant's fill.
    const QStringList shapeElements { "path", "rect", "circle", "ellipse", "polygon", "polyline",
        "line" };
    QXmlStreamReader xml(resourceBytes(path));
    // The root must be an svg element whose viewBox sets the 300×165 drawing size that is checked
    // after rendering.
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name(), QStringLiteral("svg"));
    QCOMPARE(xml.attributes().value("viewBox"), QStringLiteral("0 0 300 165"));

    int shapes = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The letters must be outlines; a text element would make the drawing depend on installed
        // fonts.
        QVERIFY2(xml.name() != QStringLiteral("text"), "letters are drawn as shapes");
        if (!shapeElements.contains(xml.name()))
            continue;
        ++shapes;
        // The fill is compared as a string, so "#ffffff" in lower case would not match.
        QCOMPARE(xml.attributes().value("fill"), fill);
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // At least one shape must be found, so the fill checks cannot pass vacuously.
    QVERIFY(shapes > 0);

    // Qt draws it, in the colour of its fill.
    QImageReader reader(path);
    // The reader must detect SVG, which needs Qt's SVG image plugin. Rendered at its natural size,
    // the image takes the viewBox size.
    QCOMPARE(reader.format(), QByteArray("svg"));
    const QImage image = reader.read();
    QCOMPARE(image.size(), QSize(300, 165));
    QVERIFY(anyPixel(image, [&](const QColor &pixel) { return pixel == QColor(fill); }));
}

void TestThemes::logoVariantsDifferOnlyInFill()
{
    QByteArray white = resourceBytes(QStringLiteral(":/tavrin-logo-white-svg"));
    const QByteArray blue = resourceBytes(QStringLiteral(":/tavrin-logo-blue-svg"));

    QVERIFY(!white.isEmpty());
    // replace() changes white in place. Equality then means the files differ only in the fill
    // colour.
    QCOMPARE(white.replace("#FFFFFF", "#39499C"), blue);
}

void TestThemes::logoImages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");

    QTest::newRow("logo") << ":/tavrin-logo" << QSize(834, 447);
    QTest::newRow("logo with tagline") << ":/tavrin-logo-tagline" << QSize(630, 387);
}

void TestThemes::logoImages()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);

    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    QCOMPARE(image.size(), size);
    QVERIFY(image.hasAlphaChannel());
    // Transparent around the artwork, opaque where it is drawn.
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QVERIFY(anyPixel(image, [](const QColor &pixel) { return pixel.alpha() == 255; }));
}

void TestThemes::iconHoldsSevenSizes()
{
    const QByteArray ico = resourceBytes(QStringLiteral(":/tavrin-icon"));
    // The data must hold a 6-byte header and seven 16-byte entries. The strict inequality also
    // leaves room for image data.
    QVERIFY(ico.size() > 6 + 7 * 16);
    const auto *header = reinterpret_cast<const uchar *>(ico.constData());
    QCOMPARE(qFromLittleEndian<quint16>(header), quint16(0));
    QCOMPARE(qFromLittleEndian<quint16>(header + 2), quint16(1));
    QCOMPARE(qFromLittleEndian<quint16>(header + 4), quint16(7));

    QList<int> sizes;
    for (const IcoEntry &entry : icoEntries(ico)) {
        QCOMPARE(entry.width, entry.height);
        // Widened to 64 bits so that offset plus size cannot wrap around before the comparison.
        QVERIFY(qint64(entry.offset) + entry.size <= ico.size());
        // Each entry must be a PNG whose size matches its directory entry.
        const QImage image = QImage::fromData(ico.mid(entry.offset, entry.size), "PNG");
        QCOMPARE(image.size(), QSize(entry.width, entry.height));
        QVERIFY(image.hasAlphaChannel());
        sizes.append(entry.width);
    }
    // The directory must list the sizes in ascending order.
    QCOMPARE(sizes, iconSizes);

    QImageReader reader(QStringLiteral(":/tavrin-icon"));
    QCOMPARE(reader.imageCount(), 7);
    QList<int> available;
    for (const QSize &size : QIcon(QStringLiteral(":/tavrin-icon")).availableSizes())
        available.append(size.width());
    // QIcon's order is not relied on, so the sizes are sorted first.
    std::sort(available.begin(), available.end());
    QCOMPARE(available, iconSizes);
}

void TestThemes::openSansRegistersBothFaces()
{
    // Fonts come only from the application here (see main), so Open Sans is known
    // only once the resources are registered.
    QFontDatabase::removeAllApplicationFonts();
    // This absence holds only because main hid the system's fonts.
    QVERIFY(!QFontDatabase::families().contains(QStringLiteral("Open Sans")));

    add_open_sans();

    QVERIFY(QFontDatabase::families().contains(QStringLiteral("Open Sans")));
    const QStringList styles = QFontDatabase::styles(QStringLiteral("Open Sans"));
    QVERIFY2(styles.contains(QStringLiteral("Regular")), qPrintable(styles.join(", ")));
    QVERIFY2(styles.contains(QStringLiteral("Italic")), qPrintable(styles.join(", ")));
}

int main(int argc, char *argv[])
{
    // Hide the system's fonts, so that Open Sans can only come from the resources.
    QTemporaryDir fontConfigDir;
    // The configuration names only a cache directory and no font directories, so fontconfig finds
    // no system fonts.
    const QString fontConfig = fontConfigDir.filePath(QStringLiteral("fonts.conf"));
    QFile config(fontConfig);
    if (config.open(QIODevice::WriteOnly)) {
        config.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                     "<fontconfig><cachedir>"
            + fontConfigDir.path().toUtf8() + "</cachedir></fontconfig>\n");
        config.close();
        // The variable is set before the QApplication at the next step is created. If the file
        // cannot be written, the tests run with the system's fonts.
        qputenv("FONTCONFIG_FILE", fontConfig.toUtf8());
    }
    QApplication app(argc, argv);
    TestThemes test;
    // The custom main lets the environment be set first; QTest::qExec then runs the test slots as
    // QTEST_MAIN would.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_themes.moc"
