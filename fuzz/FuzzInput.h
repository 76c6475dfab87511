#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// The bytes of one fuzz input, taken from the front piece by piece. Past the end every
// piece is zero or empty, so that a target never has to check what is left.
class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size);

    bool atEnd() const { return m_pos >= m_bytes.size(); }
    quint8 byte();
    // Eight bytes, little-endian.
    quint64 word();
    double real();
    // Up to `max` bytes, the first byte giving the length.
    QByteArray piece(qsizetype max = 255);
    // Up to the next `separator` (dropped) or the end.
    QByteArray until(char separator);
    QByteArray rest();

private:
    QByteArray m_bytes;
    qsizetype m_pos = 0;
};
