#pragma once

#include <QGroupBox>

class QTableView;

// The list of markers beside the plot: number, wall-clock time, plot time and text.
class MarkerListView : public QGroupBox
{
    Q_OBJECT

public:
    explicit MarkerListView(QWidget *parent = nullptr);

    QTableView *const table;

private slots:
    void stretchLastColumn(int old_count, int count);
};
