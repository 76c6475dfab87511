/*
 * Checks TavrinDeviceDetails, the record of one found device: asDict gives eight named fields in a
 * fixed order with the expected values, a record built only from search-result fields leaves the
 * later fields invalid, and == compares field values. fullRecord builds the full record that every
 * case starts from. equality_data changes one field at a time against that record, and equality
 * compares in both operand orders, so == must be symmetric for each row.
 */
#include "StrictTest.h"
#include "TavrinDeviceDetails.h"

#include <QTest>

class TestTavrinDeviceDetails : public StrictTest
{
    Q_OBJECT

private slots:
    void asDictKeepsFieldOrder();
    void asDictOfSearchResultLeavesOptionalFieldsEmpty();
    void equality_data();
    void equality();
};

namespace {

// Every field is set. The electronics version is spelled "v3.1" and comes back from asDict as
// "3.1". The vid is built from an integer and the pid from text, so both UsbId forms appear in one
// record.
TavrinDeviceDetails fullRecord()
{
    return { QStringLiteral("/dev/ttyUSB0"), QStringLiteral("SIPM"), 1042,
        Version::parse(QStringLiteral("1.2.0")), Version::parse(QStringLiteral("v3.1")), 8080,
        UsbId(0x7A1E), UsbId(QStringLiteral("00E1")) };
}

} // namespace

void TestTavrinDeviceDetails::asDictKeepsFieldOrder()
{
    const auto dict = fullRecord().asDict();

    QStringList names;
    // asDict yields (name, value) pairs in sequence, so collecting the names checks both the set
    // of fields and their order.
    for (const auto &[name, value] : dict)
        names << name;
    QCOMPARE(names,
        QStringList({ "address", "product_id", "serial_no", "firmware", "electronics", "port",
            "vid", "pid" }));

    QCOMPARE(dict.at(0).second.toString(), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(dict.at(1).second.toString(), QStringLiteral("SIPM"));
    QCOMPARE(dict.at(2).second.toLongLong(), 1042);
    QCOMPARE(dict.at(3).second.toString(), QStringLiteral("1.2.0"));
    // Version::parse drops the leading "v" of "v3.1", so the stored form is "3.1".
    QCOMPARE(dict.at(4).second.toString(), QStringLiteral("3.1"));
    QCOMPARE(dict.at(5).second.toInt(), 8080);
    // The vid keeps its integer form, 0x7A1E, while the pid below keeps its text form, "00E1";
    // each UsbId reports the kind it was built from.
    QCOMPARE(dict.at(6).second.toInt(), 0x7A1E);
    QCOMPARE(dict.at(7).second.toString(), QStringLiteral("00E1"));
}

void TestTavrinDeviceDetails::asDictOfSearchResultLeavesOptionalFieldsEmpty()
{
    // The four-argument form sets only address, product id, serial number and firmware, the fields
    // a search result supplies.
    const TavrinDeviceDetails details(
        QStringLiteral("COM3"), QStringLiteral("SIPM"), 7, Version::parse(QStringLiteral("2.0")));
    const auto dict = details.asDict();
    // Index 3 is the firmware, which was given, so it must be valid.
    QVERIFY(dict.at(3).second.isValid());
    // From index 4 (electronics) to the end, each value must be an invalid QVariant; the field
    // name is printed when one is not.
    for (int i = 4; i < dict.size(); ++i)
        QVERIFY2(!dict.at(i).second.isValid(), qPrintable(dict.at(i).first));
}

void TestTavrinDeviceDetails::equality_data()
{
    QTest::addColumn<TavrinDeviceDetails>("other");
    QTest::addColumn<bool>("equal");

    const TavrinDeviceDetails base = fullRecord();
    const auto firmware = Version::parse(QStringLiteral("1.2.0"));
    const auto electronics = Version::parse(QStringLiteral("3.1"));

    QTest::newRow("same fields") << fullRecord() << true;
    // "1.2" and "1.2.0" must parse to equal versions, so records that differ only in how the
    // firmware was spelled compare equal.
    QTest::newRow("same version, other spelling") << TavrinDeviceDetails(base.address(),
        base.product_id(), base.serial_no(), Version::parse(QStringLiteral("1.2")), electronics,
        base.port(), base.vid(), base.pid()) << true;
    QTest::newRow("other address") << TavrinDeviceDetails(QStringLiteral("/dev/ttyUSB1"),
        base.product_id(), base.serial_no(), firmware, electronics, base.port(), base.vid(),
        base.pid()) << false;
    QTest::newRow("other serial number") << TavrinDeviceDetails(base.address(), base.product_id(),
        1043, firmware, electronics, base.port(), base.vid(), base.pid())
                                         << false;
    // A missing firmware (nullopt) differs from a present one.
    QTest::newRow("firmware missing") << TavrinDeviceDetails(base.address(), base.product_id(),
        base.serial_no(), std::nullopt, electronics, base.port(), base.vid(), base.pid())
                                      << false;
    // A vid built from the text "7A1E" is not equal to one built from the integer 0x7A1E, so UsbId
    // compares its kind as well as its digits.
    QTest::newRow("vid as text instead of integer") << TavrinDeviceDetails(base.address(),
        base.product_id(), base.serial_no(), firmware, electronics, base.port(),
        UsbId(QStringLiteral("7A1E")), base.pid()) << false;
    QTest::newRow("pid missing") << TavrinDeviceDetails(base.address(), base.product_id(),
        base.serial_no(), firmware, electronics, base.port(), base.vid(), std::nullopt)
                                 << false;
}

void TestTavrinDeviceDetails::equality()
{
    QFETCH(TavrinDeviceDetails, other);
    QFETCH(bool, equal);
    // Both operand orders are checked, so an == that looked at only one side's optional fields
    // would fail here.
    QCOMPARE(fullRecord() == other, equal);
    QCOMPARE(other == fullRecord(), equal);
}

QTEST_GUILESS_MAIN(TestTavrinDeviceDetails)
#include "tst_tavrindevicedetails.moc"
