#include "MarkerListView.h"

#include "ResultTitleLabel.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

MarkerListView::MarkerListView(QWidget *parent)
    : QGroupBox(parent)
    , table(new QTableView(this))
{
    table->verticalHeader()->hide();
    // Number, clock and plot time as wide as they need; the text takes the rest and
    // wraps onto more lines rather than being cut short.
    QHeaderView *columns = table->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::ResizeToContents);
    columns->setMinimumSectionSize(columns->fontMetrics().averageCharWidth() * 4);
    connect(columns, &QHeaderView::sectionCountChanged, this, &MarkerListView::stretchLastColumn);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setWordWrap(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *layout = new QVBoxLayout(this);
    // A heading of its own: the group box styles draw no room for a title.
    layout->addWidget(new ResultTitleLabel(tr("Markers"), this));
    layout->addWidget(table);
}

void MarkerListView::stretchLastColumn(int, int count)
{
    QHeaderView *columns = table->horizontalHeader();
    for (int column = 0; column < count; ++column)
        columns->setSectionResizeMode(
            column, column == count - 1 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
}
