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

Q_LOGGING_CATEGORY(lcLicenseDialog, "src.views.LicenseDialog")

namespace {

QString normaliseLineEnds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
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
    const QString folder = QDir::toNativeSeparators(QDir::currentPath());

    QFile file(installedCopy(name));
    if (!file.exists())
        return unavailable(tr("The license text cannot be shown: the file \"%1\" was not found "
                              "in the folder \"%2\".")
                               .arg(name, folder));
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError)
        return unavailable(tr("The license text cannot be shown: the file \"%1\" in the folder "
                              "\"%2\" could not be read (%3).")
                               .arg(name, folder, file.errorString()));

    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return unavailable(tr("The license text cannot be shown: the file \"%1\" in the folder "
                              "\"%2\" is not UTF-8 text.")
                               .arg(name, folder));
    return normaliseLineEnds(text);
}

// The working folder first; an installed program started from anywhere else finds
// the texts in its data folder.
QString LicenseDialog::installedCopy(const QString &name)
{
    if (QFileInfo::exists(name))
        return name;
    const QString installed = QDir(QCoreApplication::applicationDirPath())
                                  .filePath(QStringLiteral("../share/velmora/") + name);
    return QFileInfo::exists(installed) ? installed : name;
}

void LicenseDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
