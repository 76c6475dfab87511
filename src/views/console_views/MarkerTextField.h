#pragma once

#include <QLineEdit>

// The small field over the plot in which a new marker gets its text. It never blocks:
// the readings go on while it is open. Enter keeps the text; Escape keeps the marker
// without one; clicking elsewhere in the window keeps what was typed. Each opening
// ends in exactly one `finished`.
class MarkerTextField : public QLineEdit
{
    Q_OBJECT

public:
    static constexpr int MAXIMUM_LENGTH = 80;
    static constexpr int WIDTH = 300;
    // From the top left of the area it is opened in.
    static constexpr int MARGIN = 8;

    explicit MarkerTextField(QWidget *parent = nullptr);

    // Shows the field empty for marker `number` at the top left of `area` (in the
    // parent's coordinates) and takes the keyboard.
    void open(int number, const QRect &area);
    bool isOpen() const { return m_number > 0; }
    int number() const { return m_number; }
    // Ends the opening with the text typed so far.
    void keep();

signals:
    void finished(int number, const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void finish(const QString &text);

    int m_number = 0;
};
