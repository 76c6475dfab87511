#include "ChunkedWriter.h"

#include "FileAccess.h"

#include <QFileDevice>

#include <charconv>
#include <cstring>
#include <limits>

namespace {

// Room for the longest 64-bit integer with its sign.
constexpr std::size_t integerRoom = 21;

} // namespace

ChunkedWriter::ChunkedWriter(QFileDevice &file)
    : m_file(file)
{ }

void ChunkedWriter::write(std::string_view bytes)
{
    if (bytes.size() > capacity) {
        flush();
        writeToFile(bytes.data(), bytes.size());
        return;
    }
    makeRoom(bytes.size());
    std::memcpy(m_buffer.data() + m_used, bytes.data(), bytes.size());
    m_used += bytes.size();
}

void ChunkedWriter::write(char byte)
{
    makeRoom(1);
    m_buffer[m_used++] = byte;
}

void ChunkedWriter::writeInteger(qint64 value)
{
    makeRoom(integerRoom);
    char *const begin = m_buffer.data() + m_used;
    const auto result = std::to_chars(begin, begin + integerRoom, value);
    m_used += static_cast<std::size_t>(result.ptr - begin);
}

void ChunkedWriter::writeInteger(quint64 value)
{
    makeRoom(integerRoom);
    char *const begin = m_buffer.data() + m_used;
    const auto result = std::to_chars(begin, begin + integerRoom, value);
    m_used += static_cast<std::size_t>(result.ptr - begin);
}

void ChunkedWriter::writeIntegerLine(qint64 value, std::string_view line_end)
{
    makeRoom(integerRoom + line_end.size());
    char *const begin = m_buffer.data() + m_used;
    // Counts fit in 32 bits, whose conversion is markedly cheaper.
    const bool small = value >= std::numeric_limits<qint32>::min()
        && value <= std::numeric_limits<qint32>::max();
    char *end = small ? std::to_chars(begin, begin + integerRoom, static_cast<qint32>(value)).ptr
                      : std::to_chars(begin, begin + integerRoom, value).ptr;
    // A byte loop: a library copy call costs more than the one or two bytes it moves.
    for (const char byte : line_end)
        *end++ = byte;
    m_used += static_cast<std::size_t>(end - begin);
}

void ChunkedWriter::flush()
{
    if (m_used == 0)
        return;
    writeToFile(m_buffer.data(), m_used);
    m_used = 0;
}

void ChunkedWriter::makeRoom(std::size_t bytes)
{
    if (capacity - m_used < bytes)
        flush();
}

void ChunkedWriter::writeToFile(const char *data, std::size_t size)
{
    // A short write is no error yet: writing the rest either succeeds or fails with the
    // operating system's reason.
    while (size > 0) {
        const qint64 written = m_file.write(data, static_cast<qint64>(size));
        if (written <= 0)
            throw file_access_error(QStringLiteral("Cannot write to"), m_file);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}
