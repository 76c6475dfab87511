#pragma once

#include <qcustomplot.h>

#include <QLocale>

#include <optional>

// QCustomPlot's ticker, which hands out again the ticks and labels it made last
// when it is asked for the same range with the same settings. A live plot asks at
// every replot, and its range mostly stays where it was.
class RememberingTicker : public QCPAxisTicker
{
public:
    void generate(const QCPRange &range, const QLocale &locale, QChar formatChar, int precision,
        QVector<double> &ticks, QVector<double> *subTicks, QVector<QString> *tickLabels) override;

private:
    // Everything the ticks and their labels follow from.
    struct Request
    {
        QCPRange range;
        QLocale locale;
        QChar formatChar;
        int precision = 0;
        TickStepStrategy strategy = tssReadability;
        int tickCount = 0;
        double tickOrigin = 0;
        bool subTicks = false;
        bool labels = false;

        bool operator==(const Request &other) const;
    };

    std::optional<Request> m_last;
    QVector<double> m_ticks;
    QVector<double> m_subTicks;
    QVector<QString> m_labels;
};
