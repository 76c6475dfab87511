#pragma once

#include <QtGlobal>

#include <vector>

// Durations of one repeated step, in nanoseconds, and their order statistics in
// milliseconds.
class Durations
{
public:
    void reserve(qsizetype count) { m_values.reserve(size_t(count)); }
    void add(qint64 nanoseconds) { m_values.push_back(nanoseconds); }
    qsizetype count() const { return qsizetype(m_values.size()); }
    bool isEmpty() const { return m_values.empty(); }

    // The duration that a fraction q of them do not exceed (nearest rank); 0 when
    // there are none.
    double quantileMs(double q) const;
    double medianMs() const { return quantileMs(0.5); }
    double maximumMs() const { return quantileMs(1.0); }
    double meanMs() const;
    double totalMs() const;

private:
    std::vector<qint64> m_values;
};
