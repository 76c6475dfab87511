/*
 * A line edit that collects a marker's text without blocking anything. open shows it for one
 * marker number. Every way out (Enter, focus leaving, Escape or a new open) goes through finish,
 * which clears the number and emits finished once.
 */
#include "MarkerTextField.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include <utility>

MarkerTextField::MarkerTextField(QWidget *parent)
    : QLineEdit(parent)
{
    setMaxLength(MAXIMUM_LENGTH);
    setFixedWidth(WIDTH);
    setClearButtonEnabled(true);
    hide();
    connect(this, &QLineEdit::returnPressed, this, &MarkerTextField::keep);
}

void MarkerTextField::open(int number, const QRect &area)
{
    // An opening still in progress ends with its typed text before the new number is taken, so the
    // earlier marker still gets its finished.
    keep();
    m_number = number;
    clear();
    setPlaceholderText(tr("Marker %1: a short text, Enter keeps it").arg(number));
    move(area.topLeft() + QPoint(MARGIN, MARGIN));
    show();
    raise();
    setFocus(Qt::ShortcutFocusReason);
}

void MarkerTextField::keep()
{
    finish(text());
}

void MarkerTextField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && isOpen()) {
        finish({});
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void MarkerTextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Another window or a menu for a moment: the field waits for the user's return.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        keep();
}

void MarkerTextField::finish(const QString &text)
{
    if (!isOpen())
        return;
    // Zeroing the number before hide() makes isOpen false. A focus-out that hiding causes then
    // finds the field closed and emits nothing more.
    const int number = std::exchange(m_number, 0);
    hide();
    emit finished(number, text.trimmed());
}
