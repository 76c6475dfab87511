/*
 * Builds a critical message box with the program's name in its title, the log path in its text and
 * the error report in its expandable details.
 */
#include "ErrorDialog.h"

#include <QDir>
#include <QIcon>

ErrorDialog::ErrorDialog(const QString &software, const QStringList &error, const QString &logPath)
{
    setWindowTitle(QStringLiteral("%1 Error").arg(software));
    setWindowIcon(QIcon(QStringLiteral(":/tavrin-icon")));
    setIcon(QMessageBox::Critical);
    setStandardButtons(QMessageBox::Ok);
    // The log path is shown with the platform's own separators, such as backslashes on Windows.
    setText(QStringLiteral("%1 has encountered an unexpected error.\nIt has been logged in %2")
                .arg(software, QDir::toNativeSeparators(logPath)));
    setDetailedText(error.join(QString()));
}
