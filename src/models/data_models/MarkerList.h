#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// A numbered mark the user set at the plot's latest reading.
struct PlotMarker
{
    int number = 0;
    // By the wall clock, when it was set.
    QDateTime set_at;
    // The sequence number of its reading in the plot's buffer, while the reading is
    // there or yet to leave; none once the plot was cleared or when it had no reading.
    std::optional<qint64> reading;
    // Its reading's time on the plot's clock, in milliseconds; none without a reading.
    std::optional<qint64> plot_time_ms;
    QString text;
};

// The markers of this session, numbered from 1 in the order they were set, as a table:
// number, wall-clock time, plot time in seconds and text.
class MarkerList : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NUMBER, CLOCK, PLOT_TIME, TEXT, COLUMNS };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const std::vector<PlotMarker> &markers() const { return m_markers; }
    // Adds a marker with the next number and returns that number.
    int add(const QDateTime &set_at, std::optional<qint64> reading,
        std::optional<qint64> plot_time_ms);
    void setText(int number, const QString &text);
    // Their readings have gone; the markers stay listed.
    void forgetReadings();

private:
    std::vector<PlotMarker> m_markers;
};
