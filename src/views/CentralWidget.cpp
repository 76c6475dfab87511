#include "CentralWidget.h"

#include "ErrorInfo.h"
#include "console_views/ConsoleTab.h"

#include <QGridLayout>
#include <QIcon>
#include <QMessageBox>

namespace {

const QString APPLICATION_ICON = QStringLiteral(":/tavrin-icon");

QMessageBox *messageBox(
    QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title);
    box->setWindowIcon(QIcon(APPLICATION_ICON));
    box->setIcon(icon);
    box->setText(text);
    return box;
}

} // namespace

CentralWidget::CentralWidget(QWidget *parent)
    : QWidget(parent)
    , console_tab(new ConsoleTab(this))
{
    auto *layout = new QGridLayout(this);
    layout->addWidget(console_tab, 0, 0);
}

void CentralWidget::showErrorDialog(
    const QString &error_type, const QString &error_message, const QStringList &full_traceback)
{
    QMessageBox *box = messageBox(this, QMessageBox::Critical, error_type, error_message);
    if (!full_traceback.isEmpty())
        box->setDetailedText(full_traceback.join(QString()));
    box->show();
}

void CentralWidget::showErrorDialog(const ErrorInfo &error)
{
    showErrorDialog(error.kind(), error.message(), error.trace());
}

void CentralWidget::showWarningDialog(const QString &warning_message, const QString &title)
{
    const QString shownTitle = title.isEmpty() ? QStringLiteral("Warning") : title;
    messageBox(this, QMessageBox::Warning, shownTitle, warning_message)->show();
}
