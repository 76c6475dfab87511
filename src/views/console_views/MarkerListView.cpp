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
    // Number, clock and plot time as wide as they need; the text takes the rest.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    auto *layout = new QVBoxLayout(this);
    // A heading of its own: the group box styles draw no room for a title.
    layout->addWidget(new ResultTitleLabel(tr("Markers"), this));
    layout->addWidget(table);
}
