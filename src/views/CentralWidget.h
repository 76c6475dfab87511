#pragma once

#include <QStringList>
#include <QWidget>

class ConsoleTab;
class ErrorInfo;

// The main window's central widget: the console tab, and the message boxes through
// which the window reports errors and warnings. Each box is shown without waiting
// for it and deletes itself when closed.
class CentralWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CentralWidget(QWidget *parent = nullptr);

    // The trace lines, when given, fill the box's details, joined as they are.
    void showErrorDialog(const QString &error_type, const QString &error_message,
        const QStringList &full_traceback = {});
    void showErrorDialog(const ErrorInfo &error);
    // Without a title the box is called "Warning".
    void showWarningDialog(const QString &warning_message, const QString &title = {});

    ConsoleTab *const console_tab;
};
