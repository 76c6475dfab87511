/*
 * A 10 ms timer polls for the active modal widget, and it keeps firing inside the event loop that
 * the dialog's exec runs. The first visible modal widget stops the timer, marks the object
 * answered and is handed to the answer. pressButton and choosePath build answers that check the
 * dialog's type, pass it to an optional inspect function, then close it with a key press.
 */
#include "ModalDialogAnswer.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <utility>

ModalDialogAnswer::ModalDialogAnswer(Answer answer)
    : m_answer(std::move(answer))
{
    connect(&m_timer, &QTimer::timeout, this, &ModalDialogAnswer::poll);
    m_timer.start(10);
}

void ModalDialogAnswer::poll()
{
    QWidget *dialog = QApplication::activeModalWidget();
    if (dialog == nullptr || !dialog->isVisible())
        return;
    // Stopping first means only one dialog is answered, even if the answer opens another.
    m_timer.stop();
    m_answered = true;
    m_answer(dialog);
    // A failed check must not leave the test waiting on the dialog.
    auto *openDialog = qobject_cast<QDialog *>(dialog);
    // A failed QVERIFY returns early from the answer and leaves the dialog open, so it is rejected
    // here.
    if (QTest::currentTestFailed() && openDialog != nullptr && openDialog->isVisible())
        openDialog->reject();
}

ModalDialogAnswer::Answer ModalDialogAnswer::pressButton(
    int button, std::function<void(QMessageBox *)> inspect)
{
    return [button, inspect = std::move(inspect)](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        QVERIFY(box);
        if (inspect)
            inspect(box);
        if (button == QMessageBox::Escape) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        // If the box lacks this button, the pointer is null and QVERIFY fails, after which poll
        // rejects the box.
        QAbstractButton *pressed = box->button(static_cast<QMessageBox::StandardButton>(button));
        QVERIFY(pressed);
        QTest::keyClick(pressed, Qt::Key_Space);
    };
}

ModalDialogAnswer::Answer ModalDialogAnswer::choosePath(
    const QString &path, std::function<void(QFileDialog *)> inspect)
{
    return [path, inspect = std::move(inspect)](QWidget *dialog) {
        auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(fileDialog);
        if (inspect)
            inspect(fileDialog);
        if (path.isEmpty()) {
            QTest::keyClick(fileDialog, Qt::Key_Escape);
            return;
        }
        // The file-name field is found by object name; if it is missing, QVERIFY fails and poll
        // rejects the dialog.
        auto *nameEdit = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(nameEdit);
        nameEdit->setText(path);
        QTest::keyClick(nameEdit, Qt::Key_Return);
    };
}
