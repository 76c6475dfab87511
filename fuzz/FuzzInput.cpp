/*
 * Hands out one fuzz input's bytes from the front through a single read position that every reader
 * advances. byte() returns zero past the end, and word(), real() and piece() are built on it.
 */
#include "FuzzInput.h"

#include <algorithm>
#include <bit>

FuzzInput::FuzzInput(const uint8_t *data, size_t size)
    : m_bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size))
{ }

quint8 FuzzInput::byte()
{
    return atEnd() ? 0 : static_cast<quint8>(m_bytes.at(m_pos++));
}

quint64 FuzzInput::word()
{
    quint64 value = 0;
    for (int i = 0; i < 8; ++i)
        value |= quint64(byte()) << (8 * i);
    return value;
}

double FuzzInput::real()
{
    return std::bit_cast<double>(word());
}

QByteArray FuzzInput::piece(qsizetype max)
{
    const qsizetype wanted = std::min<qsizetype>(byte(), max);
    // The length byte is consumed first, then clamped to max and to what is left. For example,
    // with a length byte of 10 and 4 bytes left, the piece is 4 bytes.
    const qsizetype length = std::min(wanted, m_bytes.size() - std::min(m_pos, m_bytes.size()));
    const QByteArray bytes = m_bytes.mid(m_pos, length);
    m_pos += length;
    return bytes;
}

QByteArray FuzzInput::until(char separator)
{
    if (atEnd())
        return {};
    const qsizetype end = m_bytes.indexOf(separator, m_pos);
    const qsizetype stop = end < 0 ? m_bytes.size() : end;
    const QByteArray bytes = m_bytes.mid(m_pos, stop - m_pos);
    // With no separator left, the position stops at the end; otherwise it steps past the
    // separator.
    m_pos = end < 0 ? stop : stop + 1;
    return bytes;
}

QByteArray FuzzInput::rest()
{
    const QByteArray bytes = m_bytes.mid(m_pos);
    m_pos = m_bytes.size();
    return bytes;
}
