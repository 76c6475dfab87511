#pragma once

#include <QGroupBox>
#include <QList>
#include <QString>

class QFormLayout;
class QLabel;
class QPushButton;

// The statistics of a stretch of readings beside the plot: what the stretch is, one
// line per figure, a button that copies them, one that zeroes the counts to their
// mean and one that shows the Allan deviation and histogram of the same readings.
class StatisticsPanel : public QGroupBox
{
    Q_OBJECT

public:
    // One line: "Mean" "4812.35" "counts".
    struct Figure
    {
        QString name;
        QString value;
        QString unit;
        // Said over the line's name and value where it needs saying.
        QString tip;

        // The value with its unit, if it has one.
        QString shown() const { return unit.isEmpty() ? value : value + ' ' + unit; }
    };

    explicit StatisticsPanel(QWidget *parent = nullptr);

    // Replaces what the panel shows; lines are reused while the names stay.
    void showFigures(const QString &scope, const QList<Figure> &figures);
    QString scope() const;
    // The figures as shown, "name: value unit" each: what Copy copies.
    QStringList lines() const;

    QLabel *const scope_label;
    QPushButton *const copy_button;
    QPushButton *const zero_button;
    QPushButton *const counting_button;

private:
    QFormLayout *const m_figures;
    QList<Figure> m_shown;
};
