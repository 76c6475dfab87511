#pragma once

#include <QtGlobal>

#include <cstddef>
#include <string_view>
#include <vector>

class QFileDevice;

// Collects bytes in a buffer of about 1 MiB and writes it to an open file whenever it
// fills, so that a large file never exists as one text in memory. A failed write throws
// FileAccessError naming the file and the operating system's reason.
class ChunkedWriter
{
public:
    static constexpr std::size_t capacity = std::size_t { 1 } << 20;

    explicit ChunkedWriter(QFileDevice &file);

    ChunkedWriter(const ChunkedWriter &) = delete;
    ChunkedWriter &operator=(const ChunkedWriter &) = delete;

    void write(std::string_view bytes);
    void write(char byte);
    void writeInteger(qint64 value);
    void writeInteger(quint64 value);
    // The integer and a short line end in one step: the hot path of a large save.
    void writeIntegerLine(qint64 value, std::string_view line_end);
    // Hands everything buffered to the file.
    void flush();

private:
    void makeRoom(std::size_t bytes);
    void writeToFile(const char *data, std::size_t size);

    QFileDevice &m_file;
    std::vector<char> m_buffer = std::vector<char>(capacity);
    std::size_t m_used = 0;
};
