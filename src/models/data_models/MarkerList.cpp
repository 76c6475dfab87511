/*
 * Serves a growing list of PlotMarker values to views as a flat table, one row per marker and one
 * column per Column value. Markers are only ever appended, so marker number n always sits at row n
 * - 1. add and setText rely on this. Each change reaches views through the model's insert or
 * dataChanged signals, except forgetReadings, whose field no column shows.
 */
#include "MarkerList.h"

int MarkerList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_markers.size());
}

int MarkerList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : COLUMNS;
}

QVariant MarkerList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const PlotMarker &marker = m_markers[size_t(index.row())];
    // Alignment is answered before the display-role check, so every column but the text is
    // right-aligned whatever it holds.
    if (role == Qt::TextAlignmentRole && index.column() != TEXT)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case NUMBER:
        return marker.number;
    case CLOCK:
        return marker.set_at.toString(QStringLiteral("HH:mm:ss"));
    case PLOT_TIME:
        if (!marker.plot_time_ms)
            return QString();
        // Milliseconds to seconds with three decimals, e.g. 12345 shows as "12.345".
        return QString::number(double(*marker.plot_time_ms) / 1000.0, 'f', 3);
    case TEXT:
        return marker.text;
    default:
        return {};
    }
}

QVariant MarkerList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NUMBER:
        return tr("No.");
    case CLOCK:
        return tr("Clock");
    case PLOT_TIME:
        return tr("Plot (s)");
    case TEXT:
        return tr("Text");
    default:
        return {};
    }
}

int MarkerList::add(
    const QDateTime &set_at, std::optional<qint64> reading, std::optional<qint64> plot_time_ms)
{
    const int row = rowCount();
    // Numbers follow rows because markers are never removed, which is what setText's number - 1
    // depends on.
    const int number = row + 1;
    beginInsertRows({}, row, row);
    m_markers.push_back({ number, set_at, reading, plot_time_ms, {} });
    endInsertRows();
    return number;
}

void MarkerList::setText(int number, const QString &text)
{
    if (number < 1 || number > rowCount())
        return;
    m_markers[size_t(number - 1)].text = text;
    const QModelIndex changed = index(number - 1, TEXT);
    emit dataChanged(changed, changed, { Qt::DisplayRole });
}

void MarkerList::forgetReadings()
{
    // No dataChanged follows, as no column shows the reading.
    for (PlotMarker &marker : m_markers)
        marker.reading.reset();
}
