#include "MarkerListView.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

MarkerListView::MarkerListView(QWidget *parent)
    : QGroupBox(tr("Markers"), parent)
    , table(new QTableView(this))
{
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table);
}
