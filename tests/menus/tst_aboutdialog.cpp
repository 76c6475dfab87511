/*
 * Tests the about window and the licence windows by building them directly and reading their
 * widgets. The logo's colour is judged by rendering it and counting exact blue and white pixels,
 * so each theme check rests on the palette that applyTheme set before or after construction.
 * Licence tests place files in a WorkingFolder, which is the process's current folder while it
 * lives, because the windows look there; one test switches instead to the folder named by
 * VELMORA_PROGRAM_DIR. The last test copies the probe program into a temporary install tree and
 * runs it as its own process, so the real lookup order is exercised.
 */
#include "LogoInk.h"
#include "StrictTest.h"
#include "TestSettingsStore.h"
#include "Themes.h"
#include "WorkingFolder.h"
#include "views/AboutDialog.h"
#include "views/LicenseDialog.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// Compared exactly with each rendered pixel, so anti-aliased edge pixels of a nearby shade are not
// counted.
const QColor BLUE(0x39, 0x49, 0x9C);
const QColor WHITE(Qt::white);

// Only the exact name "dark" selects the dark theme; every other name applies the light theme.
void applyTheme(const QString &theme)
{
    if (theme == QLatin1String("dark"))
        apply_dark_theme(*qApp);
    else
        apply_light_theme(*qApp);
}

// The logo's own colour: blue or white, and none of the other.
QColor logoColour(const AboutDialog &about)
{
    // Rendered at the default 300×165 size, whatever the widget's size on screen.
    const QImage image = renderLogo(*about.svg_logo);
    const int blue = pixelsOf(image, BLUE);
    const int white = pixelsOf(image, WHITE);
    // Both thresholds reject mixed renders. For example, 5000 blue and 3 white pixels match
    // neither colour, and the invalid QColor returned below then fails the comparison against
    // either expected value.
    if (blue > 100 && white == 0)
        return BLUE;
    if (white > 100 && blue == 0)
        return WHITE;
    return {};
}

} // namespace

class TestAboutDialog : public StrictTest
{
    Q_OBJECT

private slots:
    void initTestCase();

    void aboutShowsNameAndAttribution();
    void logoFollowsPaletteAtConstruction_data();
    void logoFollowsPaletteAtConstruction();
    void logoFollowsTheme_data();
    void logoFollowsTheme();
    void columnsKeepMinimumWidthsAndLogoItsProportions();
    void escapeClosesOnlyTheFocusedWindow();

    void licenseWindowTitleAndSize_data();
    void licenseWindowTitleAndSize();
    void lineEndsBecomeLineFeeds_data();
    void lineEndsBecomeLineFeeds();
    void unusableFileShowsASentence_data();
    void unusableFileShowsASentence();
    void generatedLicenseFilesAreShown_data();
    void generatedLicenseFilesAreShown();
    void licenseFilesAreLookedForInOrder_data();
    void licenseFilesAreLookedForInOrder();

private:
    // Lives for the whole test run, so the settings store moved into it in initTestCase stays in
    // place for every test.
    QTemporaryDir m_settingsDir;
};

void TestAboutDialog::initTestCase()
{
    // Runs before any test builds a dialog, so no dialog reads or writes the user's own settings.
    QVERIFY(useTestSettingsStore(m_settingsDir));
}

void TestAboutDialog::aboutShowsNameAndAttribution()
{
    AboutDialog about;

    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    QCOMPARE(about.title_text->text(), QStringLiteral("Velmora"));
    QCOMPARE(about.title_text->font().weight(), QFont::DemiBold);
    QCOMPARE(about.about_text->text(),
        QStringLiteral("Application for basic control of Tavrin Photodetectors.\nVersion 1.0.0"));
    const QString attribution = about.attribution_text->text();
    QVERIFY2(attribution.contains(QStringLiteral(
                 "Qt 6, QCustomPlot, Open Sans, Phosphor Icons, Material Design Icons.\n")),
        qPrintable(attribution));
    // Exactly one line feed, the one ending the list of components checked above, so no further
    // line follows it.
    QCOMPARE(attribution.count(QLatin1Char('\n')), 1);
    QCOMPARE(about.license_button->text(), QStringLiteral("License"));
    QCOMPARE(about.third_party_button->text(), QStringLiteral("Third Party Licenses"));
}

void TestAboutDialog::logoFollowsPaletteAtConstruction_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("light palette, blue logo") << QStringLiteral("light") << BLUE;
    QTest::newRow("dark palette, white logo") << QStringLiteral("dark") << WHITE;
}

void TestAboutDialog::logoFollowsPaletteAtConstruction()
{
    QFETCH(QString, theme);
    QFETCH(QColor, expected);

    applyTheme(theme);
    AboutDialog about;

    QCOMPARE(logoColour(about), expected);
    // KeepAspectRatio on the renderer is what lets the drawing keep its shape when the widget is
    // stretched.
    QCOMPARE(about.svg_logo->renderer()->aspectRatioMode(), Qt::KeepAspectRatio);
}

void TestAboutDialog::logoFollowsTheme_data()
{
    QTest::addColumn<QString>("startTheme");
    QTest::addColumn<QString>("newTheme");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("to light") << QStringLiteral("dark") << QStringLiteral("light") << BLUE;
    QTest::newRow("to dark") << QStringLiteral("light") << QStringLiteral("dark") << WHITE;
    // Names other than light and dark leave the logo as it was, so the expected colour is the one
    // from the starting theme.
    QTest::newRow("unknown name keeps blue")
        << QStringLiteral("light") << QStringLiteral("sepia") << BLUE;
    // An empty name is handled like any other unknown name.
    QTest::newRow("unknown name keeps white")
        << QStringLiteral("dark") << QStringLiteral("") << WHITE;
}

void TestAboutDialog::logoFollowsTheme()
{
    QFETCH(QString, startTheme);
    QFETCH(QString, newTheme);
    QFETCH(QColor, expected);

    applyTheme(startTheme);
    AboutDialog about;
    about.show();
    // The window is shown and exposed before the change, so the theme update acts on a live
    // window.
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    about.updateTheme(newTheme);

    QCOMPARE(logoColour(about), expected);
    QCOMPARE(about.svg_logo->renderer()->aspectRatioMode(), Qt::KeepAspectRatio);
}

void TestAboutDialog::columnsKeepMinimumWidthsAndLogoItsProportions()
{
    applyTheme(QStringLiteral("dark"));
    AboutDialog about;
    // The logo's natural bounding box, taken at the renderer's default size before the dialog is
    // laid out.
    const QRect natural = boxOf(renderLogo(*about.svg_logo), WHITE);
    QVERIFY(!natural.isEmpty());

    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // A 50-pixel width is far below the columns' minimums, so the layout must keep the window
    // wider. QTRY waits because the resize may be applied later.
    about.resize(50, 900);
    QTRY_VERIFY(about.height() > 600);

    // 300 and 400 are the minimum widths the logo and text columns must keep despite the narrow
    // request.
    QVERIFY2(about.svg_logo->width() >= 300, qPrintable(QString::number(about.svg_logo->width())));
    QVERIFY2(
        about.about_text->width() >= 400, qPrintable(QString::number(about.about_text->width())));
    // The logo widget is now much taller than wide; the drawing keeps its shape.
    QVERIFY(about.svg_logo->height() > about.svg_logo->width());
    // grab() draws the widget as it appears on screen, so this box reflects the stretched widget
    // rather than the default size.
    const QRect shown = boxOf(about.svg_logo->grab().toImage(), WHITE);
    QVERIFY(!shown.isEmpty());
    const double naturalRatio = double(natural.width()) / natural.height();
    const double shownRatio = double(shown.width()) / shown.height();
    // The shown ratio must be within 5% of the natural one. For example, a natural box of 200×100
    // gives 2.0, so the shown ratio must lie strictly between 1.9 and 2.1.
    QVERIFY2(qAbs(shownRatio - naturalRatio) < 0.05 * naturalRatio,
        qPrintable(QStringLiteral("%1 against %2").arg(shownRatio).arg(naturalRatio)));
}

void TestAboutDialog::escapeClosesOnlyTheFocusedWindow()
{
    WorkingFolder folder;
    QVERIFY(folder.isValid());
    // The files must exist before the licence window is built; otherwise it shows an error
    // sentence and logs a warning instead of the text.
    QVERIFY(folder.writeLicenses());
    AboutDialog about;
    LicenseDialog license;
    about.show();
    license.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QVERIFY(QTest::qWaitForWindowExposed(&license));

    // Activating and focusing the licence window makes the Escape press land in it. This shows
    // that Escape closes only the focused window and leaves the other open.
    license.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&license));
    license.license_box->setFocus();
    QTRY_VERIFY(license.license_box->hasFocus());
    QTest::keyClick(license.license_box, Qt::Key_Escape);
    QTRY_VERIFY(!license.isVisible());
    QVERIFY(about.isVisible());

    // Shown again so both windows are open for the reverse case, where Escape in the about window
    // must leave the licence window visible.
    license.show();
    about.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&about));
    about.close_button->setFocus();
    QTRY_VERIFY(about.close_button->hasFocus());
    QTest::keyClick(about.close_button, Qt::Key_Escape);
    QTRY_VERIFY(!about.isVisible());
    QVERIFY(license.isVisible());
}

void TestAboutDialog::licenseWindowTitleAndSize_data()
{
    QTest::addColumn<bool>("thirdParty");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("own licence") << false << QStringLiteral("Tavrin Velmora License")
                                 << QStringLiteral("Own licence\n");
    QTest::newRow("third party") << true << QStringLiteral("Tavrin Velmora Third Party License")
                                 << QStringLiteral("Third-party licences\n");
}

void TestAboutDialog::licenseWindowTitleAndSize()
{
    QFETCH(bool, thirdParty);
    QFETCH(QString, title);
    QFETCH(QString, text);

    WorkingFolder folder;
    QVERIFY(folder.isValid());
    QVERIFY(folder.writeLicenses());
    LicenseDialog license(thirdParty);

    QCOMPARE(license.windowTitle(), title);
    // The licence window starts at a fixed size of 550×600.
    QCOMPARE(license.size(), QSize(550, 600));
    QCOMPARE(license.license_box->toPlainText(), text);
    QVERIFY(license.license_box->isReadOnly());
}

void TestAboutDialog::lineEndsBecomeLineFeeds_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // Every row must load to the same text. In the mixed row, \r\n is one line end, while \n
    // followed by \r is two, which yields the empty line between "Version 3" and "Preamble".
    QTest::newRow("line feeds") << QByteArray("GNU\nVersion 3\n\nPreamble\n");
    QTest::newRow("Windows") << QByteArray("GNU\r\nVersion 3\r\n\r\nPreamble\r\n");
    QTest::newRow("carriage returns") << QByteArray("GNU\rVersion 3\r\rPreamble\r");
    QTest::newRow("mixed") << QByteArray("GNU\r\nVersion 3\n\rPreamble\r\n");
}

void TestAboutDialog::lineEndsBecomeLineFeeds()
{
    QFETCH(QByteArray, bytes);

    WorkingFolder folder;
    QVERIFY(folder.isValid());
    QVERIFY(folder.write(QStringLiteral("LICENSE.txt"), bytes));

    // loadLicense is static and reads from the current folder, here the WorkingFolder.
    QCOMPARE(LicenseDialog::loadLicense(false), QStringLiteral("GNU\nVersion 3\n\nPreamble\n"));
    LicenseDialog license;
    // Five blocks: GNU, Version 3, the empty line, Preamble, and the empty block after the final
    // line feed.
    QCOMPARE(license.license_box->document()->blockCount(), 5);
    QCOMPARE(
        license.license_box->document()->findBlockByNumber(1).text(), QStringLiteral("Version 3"));
}

void TestAboutDialog::unusableFileShowsASentence_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("thirdParty");
    QTest::addColumn<QString>("reason");

    // The missing rows write nothing, the folder row creates a directory with the file's name, and
    // the UTF-8 row writes a byte that cannot start a UTF-8 sequence.
    QTest::newRow("missing") << "missing" << false << "was not found in the folder";
    QTest::newRow("missing third party") << "missing" << true << "was not found in the folder";
    QTest::newRow("a folder, not a file") << "folder" << false << "could not be read";
    QTest::newRow("not UTF-8") << "latin1" << true << "is not UTF-8 text";
}

void TestAboutDialog::unusableFileShowsASentence()
{
    QFETCH(QString, kind);
    QFETCH(bool, thirdParty);
    QFETCH(QString, reason);

    WorkingFolder folder;
    QVERIFY(folder.isValid());
    const QString name
        = thirdParty ? QStringLiteral("THIRD-PARTY-LICENSES.txt") : QStringLiteral("LICENSE.txt");
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir(folder.path()).mkdir(name));
    else if (kind == QLatin1String("latin1"))
        QVERIFY(folder.write(name, "Copyright \xA9 2026\n"));
    // The window is expected to log a warning containing the reason. QTest fails the test if an
    // ignored message never arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(reason)));

    LicenseDialog license(thirdParty);

    const QString shown = license.license_box->toPlainText();
    // The sentence quotes both the file name and the folder, in native separators, so the user can
    // find the file.
    QVERIFY2(shown.contains(QLatin1Char('"') + name + QLatin1Char('"')), qPrintable(shown));
    QVERIFY2(shown.contains(QLatin1Char('"') + QDir::toNativeSeparators(folder.path()) + '"'),
        qPrintable(shown));
    QVERIFY2(shown.contains(reason), qPrintable(shown));
}

void TestAboutDialog::generatedLicenseFilesAreShown_data()
{
    QTest::addColumn<bool>("thirdParty");
    QTest::addColumn<QStringList>("contents");

    QTest::newRow("own licence") << false
                                 << QStringList({ "Velmora", "GPL-3.0-or-later",
                                        "GNU GENERAL PUBLIC LICENSE", "Version 3, 29 June 2007",
                                        "END OF TERMS AND CONDITIONS" });
    // Each leading line feed requires the component's name to begin a line of the text.
    QTest::newRow("third party") << true
                                 << QStringList({ "\nQt 6 (libqt6core6", "\nQCustomPlot",
                                        "\nOpen Sans", "\nPhosphor Icons",
                                        "\nMaterial Design Icons", "Apache", "MIT License" });
}

void TestAboutDialog::generatedLicenseFilesAreShown()
{
    QFETCH(bool, thirdParty);
    QFETCH(QStringList, contents);

    // The generated licence files lie in the program's folder, not the test folder, so the current
    // folder is switched there just for the load.
    const QString programDir = qEnvironmentVariable("VELMORA_PROGRAM_DIR");
    QVERIFY2(!programDir.isEmpty(), "VELMORA_PROGRAM_DIR names the program's folder");
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(programDir));
    const QString text = LicenseDialog::loadLicense(thirdParty);
    // Restored before any check, so a failed check cannot leave the process in the program's
    // folder.
    QVERIFY(QDir::setCurrent(previous));

    // More than 10000 characters shows that the full generated text was read, not a short
    // sentence.
    QVERIFY(text.size() > 10000);
    for (const QString &part : contents)
        QVERIFY2(text.contains(part), qPrintable(part));
}

void TestAboutDialog::licenseFilesAreLookedForInOrder_data()
{
    QTest::addColumn<QStringList>("holders");
    QTest::addColumn<QString>("workingFolder");
    QTest::addColumn<QString>("shown");

    // Where the texts lie (beside the program, in the installed data folder, in the
    // working folder), where the program starts, and whose texts the windows show.
    QTest::newRow("installed, started from /") << QStringList { "installed" } << "/"
                                               << "installed";
    // The working folder also holds texts, but the installed copy is found first, so files in a
    // foreign working folder are not shown.
    QTest::newRow("installed, started among someone else's files")
        << QStringList { "installed", "working" } << "work"
        << "installed";
    QTest::newRow("built, started among someone else's files")
        << QStringList { "beside", "working" } << "work"
        << "beside";
    // Both beside and installed hold texts; the folder beside the program is looked in first.
    QTest::newRow("beside the program before the installed copy")
        << QStringList { "beside", "installed" } << "/"
        << "beside";
    // The working folder is used only when neither program folder holds the texts.
    QTest::newRow("only in the working folder") << QStringList { "working" } << "work"
                                                << "working";
    // An empty expected text means both windows must show the not-found sentence instead.
    QTest::newRow("nowhere, started from /") << QStringList {} << "/" << QString();
}

// The real lookup of a program in an installed layout (bin/ and share/velmora/ under
// one prefix), run as its own process from the working folder of each row.
void TestAboutDialog::licenseFilesAreLookedForInOrder()
{
    QFETCH(QStringList, holders);
    QFETCH(QString, workingFolder);
    QFETCH(QString, shown);

    const QString probe = qEnvironmentVariable("LICENSE_PROBE");
    QVERIFY2(!probe.isEmpty(), "LICENSE_PROBE names the probe program");
    // Serves as the installation prefix: the program goes into usr/bin, and the installed data
    // folder is usr/share/velmora below it.
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    // The form of the path the program sees its own folder in.
    const QDir root(QFileInfo(prefix.path()).canonicalFilePath());
    const QMap<QString, QString> folders { { "beside", root.filePath("usr/bin") },
        { "installed", root.filePath("usr/share/velmora") }, { "working", root.filePath("work") } };
    for (const QString &folder : folders)
        QVERIFY(QDir().mkpath(folder));
    const QString program = root.filePath(QStringLiteral("usr/bin/velmora"));
    // Copied into usr/bin, so the probe's own folder is the "beside" folder, and the installed
    // data folder lies at ../share/velmora from it.
    QVERIFY(QFile::copy(probe, program));
    for (const QString &holder : holders) {
        const QDir folder(folders.value(holder));
        for (const auto &[name, text] : { std::pair { "LICENSE.txt", " licence" },
                 std::pair { "THIRD-PARTY-LICENSES.txt", " third-party licences" } }) {
            QFile file(folder.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Each file starts with its holder's key, for example "installed licence\n", so the
            // output tells which folder was read.
            QVERIFY(file.write(holder.toUtf8() + text + '\n') > 0);
        }
    }

    QProcess process;
    // Any row value other than "/" starts the probe in the working folder.
    process.setWorkingDirectory(
        workingFolder == QLatin1String("/") ? workingFolder : folders.value("working"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the probe build its windows without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(program, {});
    // Waits up to two minutes for the probe to finish.
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 0);
    // The probe separates the two windows' texts with a line holding "----", so exactly two parts
    // are expected.
    const QStringList windows
        = QString::fromUtf8(process.readAllStandardOutput()).split(QStringLiteral("\n----\n"));
    QCOMPARE(windows.size(), 2);

    if (shown.isEmpty()) {
        // The not-found sentence must name the beside folder, the installed folder and "/", which
        // is that row's working folder, each quoted in native separators.
        const QStringList looked { folders.value("beside"), folders.value("installed"), "/" };
        for (const QString &window : windows) {
            QVERIFY2(window.contains("was not found in the folders"), qPrintable(window));
            for (const QString &folder : looked)
                QVERIFY2(window.contains('"' + QDir::toNativeSeparators(folder) + '"'),
                    qPrintable(window));
        }
        return;
    }
    // For example, for "beside" the own licence window must show exactly "beside licence\n".
    QCOMPARE(windows.at(0), shown + " licence\n");
    QCOMPARE(windows.at(1), shown + " third-party licences\n");
}

QTEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"
