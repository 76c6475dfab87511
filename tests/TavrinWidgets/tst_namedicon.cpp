/*
 * Checks that NamedIcon turns a glyph name from an icon font into a QIcon drawn in a chosen
 * colour. Each test builds an icon with NamedIcon::icon, renders a pixmap and inspects its pixels
 * through the two helpers: inkBox finds where the glyph drew, and squareCentre samples the middle
 * of the filled "square" glyph. The data functions feed rows of colours, sizes and names. Together
 * the tests cover the requested, default and disabled colours, scaling and centring, the glyphs
 * the views use, the errors for unknown names, and the order and lookup of both glyph tables.
 */
#include "GlyphTable.h"
#include "InvalidValueError.h"
#include "NamedIcon.h"
#include "StrictTest.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QTest>

namespace {

// The bounding box of the pixels that the glyph covers at least half.
QRect inkBox(const QImage &image)
{
    // Starts as a null rect, and uniting a null rect with a pixel yields that pixel, so the box
    // grows from the first inked pixel. If no pixel reaches alpha 128 the box stays null and
    // isEmpty() is true, which callers treat as a blank render.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() >= 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The colour of the middle of the "square" glyph, which it fills completely.
QColor squareCentre(const QIcon &icon, QIcon::Mode mode = QIcon::Normal)
{
    // At 40×40 the centre is (20, 20). A square covering three quarters of the em, as the scaling
    // test expects, spans about 5..35 there, so the sample sits well inside the fill and away from
    // antialiased edges.
    const QImage image = icon.pixmap(QSize(40, 40), mode).toImage();
    return image.pixelColor(20, 20);
}

} // namespace

class TestNamedIcon : public StrictTest
{
    Q_OBJECT

private slots:
    void drawsInRequestedColour_data();
    void drawsInRequestedColour();
    void defaultColourIsButtonText();
    void disabledLookUsesDisabledButtonText();
    void glyphScalesWithRequestedSize_data();
    void glyphScalesWithRequestedSize();
    void glyphsOfTheViewsExist_data();
    void glyphsOfTheViewsExist();
    void unknownGlyphThrows_data();
    void unknownGlyphThrows();
    void everyGlyphIsFoundByItsName_data();
    void everyGlyphIsFoundByItsName();
};

void TestNamedIcon::drawsInRequestedColour_data()
{
    // Dark text, light text and a saturated swatch, so one channel order or one brightness cannot
    // pass by chance.
    QTest::addColumn<QColor>("colour");

    QTest::newRow("light theme text") << QColor(0x15, 0x16, 0x17);
    QTest::newRow("dark theme text") << QColor(0xDD, 0xDD, 0xDE);
    QTest::newRow("swatch colour") << QColor(0x39, 0x49, 0x9C);
}

void TestNamedIcon::drawsInRequestedColour()
{
    QFETCH(QColor, colour);

    QCOMPARE(
        squareCentre(NamedIcon::icon(IconFont::MaterialDesignIcons, "square", colour)), colour);

    // Only fully opaque pixels are compared, because antialiased edge pixels carry partial alpha.
    // The check runs only once inkBox shows the glyph drew something.
    const QImage phosphor
        = NamedIcon::icon(IconFont::Phosphor, "download-fill", colour).pixmap(48, 48).toImage();
    QVERIFY(!inkBox(phosphor).isEmpty());
    for (int y = 0; y < phosphor.height(); ++y)
        for (int x = 0; x < phosphor.width(); ++x)
            if (phosphor.pixelColor(x, y).alpha() == 255)
                QCOMPARE(phosphor.pixelColor(x, y), colour);
}

void TestNamedIcon::defaultColourIsButtonText()
{
    // The palette is restored before the QCOMPARE, so a failing comparison, which returns early,
    // cannot leave the changed palette to later tests.
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::ButtonText, QColor(0x12, 0x34, 0x56));
    QApplication::setPalette(palette);

    // No colour is passed, so the icon takes ButtonText. The palette is put back before the icon
    // is rendered, which makes the check prove the colour is read when the icon is made.
    const QIcon icon = NamedIcon::icon(IconFont::MaterialDesignIcons, "square");
    QApplication::setPalette(saved);

    // Taken when the icon is made, not when it is drawn.
    QCOMPARE(squareCentre(icon), QColor(0x12, 0x34, 0x56));
}

void TestNamedIcon::disabledLookUsesDisabledButtonText()
{
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    // Only the Disabled group's ButtonText changes. The icon asks for red, so the Disabled mode
    // must ignore the requested colour and use this one, while Normal keeps red.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x76, 0x78, 0x7B));
    QApplication::setPalette(palette);

    const QIcon icon = NamedIcon::icon(IconFont::MaterialDesignIcons, "square", Qt::red);
    // Both modes are rendered before the palette is restored at the next step, so each render sees
    // the changed palette.
    const QColor disabled = squareCentre(icon, QIcon::Disabled);
    const QColor normal = squareCentre(icon);
    QApplication::setPalette(saved);

    QCOMPARE(disabled, QColor(0x76, 0x78, 0x7B));
    QCOMPARE(normal, QColor(Qt::red));
}

void TestNamedIcon::glyphScalesWithRequestedSize_data()
{
    QTest::addColumn<int>("side");

    QTest::newRow("16") << 16;
    QTest::newRow("37") << 37;
    QTest::newRow("120") << 120;
}

void TestNamedIcon::glyphScalesWithRequestedSize()
{
    // Odd and large sides test rounding. For 37 the target is 37*3/4 = 27 with integer division,
    // and the tolerance of 1 also accepts the 28 a renderer may round to. For 16 the target is 12,
    // for 120 it is 90.
    QFETCH(int, side);

    // The square glyph fills three quarters of its em square, centred.
    const QIcon icon = NamedIcon::icon(IconFont::MaterialDesignIcons, "square", Qt::black);
    const QImage image = icon.pixmap(QSize(side, side)).toImage();
    QCOMPARE(image.size(), QSize(side, side));

    const QRect ink = inkBox(image);
    QVERIFY2(qAbs(ink.width() - side * 3 / 4) <= 1, qPrintable(QString::number(ink.width())));
    QVERIFY2(qAbs(ink.height() - side * 3 / 4) <= 1, qPrintable(QString::number(ink.height())));
    // QRect::center() rounds down, e.g. 18 for a 37-wide image (0..36), so a tolerance of 1
    // absorbs the half-pixel offset.
    QVERIFY(qAbs(ink.center().x() - image.rect().center().x()) <= 1);
    QVERIFY(qAbs(ink.center().y() - image.rect().center().y()) <= 1);
}

void TestNamedIcon::glyphsOfTheViewsExist_data()
{
    QTest::addColumn<IconFont>("font");
    QTest::addColumn<QString>("glyph");

    const IconFont mdi = IconFont::MaterialDesignIcons;
    // Each name gets a row titled like "mdi refresh", so a missing glyph fails under its own name.
    for (const char *name : { "refresh", "power-plug", "power-plug-off", "thermometer",
             "thermometer-off", "play", "stop", "close-thick", "theme-light-dark", "palette",
             "help-circle", "help-circle-outline", "note-text", "note-text-outline", "file-send",
             "file-send-outline", "information", "information-outline", "null", "grid", "grid-off",
             "content-save", "delete-forever", "square", "content-save-cog", "folder-open" })
        QTest::addRow("mdi %s", name) << mdi << QString::fromLatin1(name);
    for (const char *name :
        { "arrows-out-line-vertical-bold", "arrows-clockwise-bold", "download-fill" })
        QTest::addRow("phosphor %s", name) << IconFont::Phosphor << QString::fromLatin1(name);
}

void TestNamedIcon::glyphsOfTheViewsExist()
{
    QFETCH(IconFont, font);
    QFETCH(QString, glyph);

    // A non-empty family shows the font was registered before any glyph is drawn from it.
    QVERIFY(!NamedIcon::fontFamily(font).isEmpty());
    const QImage image = NamedIcon::icon(font, glyph, Qt::black).pixmap(32, 32).toImage();
    QVERIFY(!inkBox(image).isEmpty());
}

void TestNamedIcon::unknownGlyphThrows_data()
{
    QTest::addColumn<IconFont>("font");
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<QString>("message");

    // The message names the font by its display name and quotes the glyph exactly as given. A
    // Phosphor name is rejected by the MDI font, a CSS "ph-" prefix is not stripped, and an empty
    // name is reported with empty quotes.
    QTest::newRow("misspelt") << IconFont::MaterialDesignIcons << "refrseh"
                              << "Material Design Icons has no glyph named \"refrseh\"";
    QTest::newRow("other font's glyph")
        << IconFont::MaterialDesignIcons << "arrows-clockwise-bold"
        << "Material Design Icons has no glyph named \"arrows-clockwise-bold\"";
    QTest::newRow("css prefix kept") << IconFont::Phosphor << "ph-download-fill"
                                     << "Phosphor has no glyph named \"ph-download-fill\"";
    QTest::newRow("empty") << IconFont::Phosphor << ""
                           << "Phosphor has no glyph named \"\"";
}

void TestNamedIcon::unknownGlyphThrows()
{
    QFETCH(IconFont, font);
    QFETCH(QString, glyph);
    QFETCH(QString, message);

    try {
        NamedIcon::icon(font, glyph, Qt::black);
        // Reached only if icon() returned, which counts as a failure.
        QFAIL("no error");
    } catch (const InvalidValueError &error) {
        QCOMPARE(error.message(), message);
    }
}

void TestNamedIcon::everyGlyphIsFoundByItsName_data()
{
    QTest::addColumn<IconFont>("font");

    QTest::newRow("mdi") << IconFont::MaterialDesignIcons;
    QTest::newRow("phosphor") << IconFont::Phosphor;
}

void TestNamedIcon::everyGlyphIsFoundByItsName()
{
    QFETCH(IconFont, font);

    // The row's font picks the matching table, so NamedIcon and the raw table are checked against
    // the same data.
    const GlyphTable *table
        = font == IconFont::Phosphor ? &glyph_table::phosphor : &glyph_table::materialDesignIcons;
    // More than 1000 entries guards against a table that is empty or cut short.
    QVERIFY(table->entries.size() > 1000);
    for (std::size_t i = 0; i < table->entries.size(); ++i) {
        const std::string_view name = table->name(i);
        QVERIFY(!name.empty());
        // Strictly increasing names mean sorted order with no duplicates.
        if (i > 0)
            QVERIFY2(table->name(i - 1) < name, name.data());
        // The table's own lookup must return each entry's code point. NamedIcon::codePoint,
        // reached with a QString, must agree with it.
        QCOMPARE(table->find(name), std::optional(table->entries[i].codePoint));
        QCOMPARE(
            NamedIcon::codePoint(font, QString::fromLatin1(name.data(), qsizetype(name.size()))),
            table->entries[i].codePoint);
        // Sorts after the name and before the next: the search must miss it.
        QVERIFY(table->find(std::string(name) + "~") == std::nullopt);
    }
    // The last entry's nameEnd must equal the size of names, so no bytes trail the final name.
    QCOMPARE(table->names.size(), std::size_t(table->entries.back().nameEnd));
}

QTEST_MAIN(TestNamedIcon)
#include "tst_namedicon.moc"
