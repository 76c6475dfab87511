#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QFileDialog;
class QMessageBox;
class QWidget;

// Answers the next modal dialog that opens while this object lives, as a user
// would: it watches for the dialog from the event loop that the dialog runs and
// hands it to the answer once it is shown.
class ModalDialogAnswer : public QObject
{
    Q_OBJECT

public:
    using Answer = std::function<void(QWidget *dialog)>;

    explicit ModalDialogAnswer(Answer answer);

    bool answered() const { return m_answered; }

    // Answers a message box with a key press on the given button, or with Escape
    // when the button is QMessageBox::Escape.
    static Answer pressButton(int button, std::function<void(QMessageBox *)> inspect = {});
    // Types the path into a file dialog and presses Return; an empty path presses
    // Escape instead.
    static Answer choosePath(const QString &path, std::function<void(QFileDialog *)> inspect = {});

private:
    void poll();

    Answer m_answer;
    QTimer m_timer;
    bool m_answered = false;
};
