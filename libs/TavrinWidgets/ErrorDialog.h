#pragma once

#include <QMessageBox>
#include <QStringList>

// Reports an unhandled error: names the log file it went to and carries the whole
// report as expandable details. It has no parent window.
class ErrorDialog : public QMessageBox
{
    Q_OBJECT

public:
    // Each line of the report already ends in its own line break.
    ErrorDialog(const QString &software, const QStringList &error, const QString &logPath);
};
