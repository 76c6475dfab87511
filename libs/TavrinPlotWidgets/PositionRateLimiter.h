#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QTimer>

#include <optional>

// Passes positions on at most `rate` times per second, keeping only the latest.
// After a quiet spell a position goes out at once; later ones no sooner than one
// interval after the previous delivery.
class PositionRateLimiter : public QObject
{
    Q_OBJECT

public:
    explicit PositionRateLimiter(int rate, QObject *parent = nullptr);

    qint64 intervalNanoseconds() const { return m_interval; }

public slots:
    void report(const QPointF &position);
    // Drops a position still waiting for its turn.
    void cancel();

signals:
    void delivered(const QPointF &position);

private:
    void deliverPending();
    void waitForRest();

    const qint64 m_interval;
    QTimer m_timer;
    QElapsedTimer m_sinceDelivery;
    std::optional<QPointF> m_pending;
};
