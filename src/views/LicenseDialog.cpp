/*
 * Shows one licence file read-only, closed by its button or by Escape. loadLicense tries each of
 * licenseFolders() in order, then reads, decodes and normalises the first copy it finds. Any
 * failure becomes a sentence that is logged as a warning and shown in the text box in place of the
 * licence.
 */
#include "LicenseDialog.h"

#include "util/Defaults.h"
#include "util/LoggingFunctions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QStringDecoder>

#include <algorithm>

Q_LOGGING_CATEGORY(lcLicenseDialog, "src.views.LicenseDialog")

namespace {

QString normaliseLineEnds(QString text)
{
    // "\r\n" is replaced first so that it becomes one line feed rather than two. For example,
    // "a\r\nb\rc" becomes "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// "a", "b" or "c", each in the platform's form.
QString quotedList(const QStringList &folders)
{
    QStringList quoted;
    for (const QString &folder : folders)
        quoted << QLatin1Char('"') + QDir::toNativeSeparators(folder) + QLatin1Char('"');
    // This needs at least one folder, which licenseFolders() always gives. Two folders come out as
    // "/x" or "/y", and one as just "/x".
    const QString last = quoted.takeLast();
    return quoted.isEmpty() ? last
                            : quoted.join(QStringLiteral(", ")) + LicenseDialog::tr(" or ") + last;
}

QString unavailable(const QString &sentence)
{
    log_warning(lcLicenseDialog(), sentence);
    return sentence;
}

} // namespace

LicenseDialog::LicenseDialog(bool third_party, QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(
        QStringLiteral("%1 %2 %3")
            .arg(Defaults::ORGANISATION, QApplication::applicationName(),
                third_party ? QStringLiteral("Third Party License") : QStringLiteral("License")));
    setWindowIcon(QIcon(QStringLiteral(":/tavrin-icon")));

    license_box->setReadOnly(true);
    license_box->setPlainText(loadLicense(third_party));

    auto *layout = new QGridLayout(this);
    layout->addWidget(license_box, 0, 0);
    layout->addWidget(close_button, 1, 0, Qt::AlignRight);

    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    resize(550, 600);
}

QString LicenseDialog::loadLicense(bool third_party)
{
    const QString name = QLatin1String(third_party ? THIRD_PARTY_FILE : LICENSE_FILE);
    const QStringList folders = licenseFolders();
    const auto found = std::find_if(folders.cbegin(), folders.cend(),
        [&name](const QString &folder) { return QFileInfo::exists(QDir(folder).filePath(name)); });
    if (found == folders.cend())
        return unavailable(
            tr("The license text cannot be shown: the file \"%1\" was not found in the folders %2.")
                .arg(name, quotedList(folders)));

    const QString folder = QDir::toNativeSeparators(*found);
    QFile file(QDir(*found).filePath(name));
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // A failed open leaves bytes empty and isOpen false. The error check also catches a read that
    // failed after the file was opened.
    if (!file.isOpen() || file.error() != QFileDevice::NoError)
        return unavailable(tr("The license text cannot be shown: the file \"%1\" in the folder "
                              "\"%2\" could not be read (%3).")
                               .arg(name, folder, file.errorString()));

    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    // Any byte sequence that is not valid UTF-8 rejects the whole file.
    if (decoder.hasError())
        return unavailable(tr("The license text cannot be shown: the file \"%1\" in the folder "
                              "\"%2\" is not UTF-8 text.")
                               .arg(name, folder));
    return normaliseLineEnds(text);
}

// The program's own folder first, where a build keeps the texts; then the data folder of
// an installed program; the working folder last, so that a file of that name belonging
// to something else is shown only when the program has none of its own.
QStringList LicenseDialog::licenseFolders()
{
    const QDir program(QCoreApplication::applicationDirPath());
    QStringList folders { program.absolutePath(),
        QDir::cleanPath(program.filePath(QStringLiteral("../share/velmora"))),
        QDir::currentPath() };
    // When the program runs from its own folder, the working folder repeats the first entry.
    // Dropping the repeat avoids a second check and a name listed twice in the message.
    folders.removeDuplicates();
    return folders;
}

void LicenseDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
