/*
 * Emulates the photodetector on a pseudo-terminal, so a client can open the slave's name as a
 * serial port. One serving thread polls the master side and a wake pipe. Arriving bytes are framed
 * into commands and queued with a due time. Each pass sends the replies now due, any unasked line
 * and, while one runs, the endless line. Setters called from other threads change state under
 * m_mutex, and call wake() when the thread's poll timeout must change. Faults, canned and split
 * replies, silence and vanishing let tests provoke broken replies and a device that disappears.
 */
#include "VirtualPhotodetector.h"

#include <QRegularExpression>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>

using namespace std::chrono_literals;

namespace {

// A command that never closes is cut off here rather than buffered for ever.
constexpr qsizetype kMaxCommandLength = 256;
// Longest wait for a client to collect the last reply before the device vanishes:
// closing the master side of a pseudo-terminal discards whatever was not yet read.
constexpr auto kVanishGrace = 3s;
// kVanishSettle is how long a reply never seen unread is given to reach the client. kVanishPoll is
// the poll period while the device waits to vanish.
constexpr auto kVanishSettle = 100ms;
constexpr auto kVanishPoll = 5ms;

QByteArray line(const QString &text)
{
    return text.toUtf8() + "\r\n";
}

// "<baseline -150>" gives "baseline -150".
QString innerText(const QString &framed)
{
    // Drops the first byte, whatever it is, and a trailing '>' when there is one.
    QString inner = framed.mid(1);
    if (inner.endsWith(QLatin1Char('>')))
        inner.chop(1);
    return inner;
}

} // namespace

VirtualPhotodetector::VirtualPhotodetector()
    : VirtualPhotodetector(Identity {})
{ }

VirtualPhotodetector::VirtualPhotodetector(Identity identity)
    : m_identity(std::move(identity))
    , m_random(std::random_device {}())
{
    // On failure no thread starts and m_valid stays false. The destructor still closes any wake
    // pipe that was made.
    m_valid = openTerminal();
    if (!m_valid) {
        closeTerminal();
        return;
    }
    m_thread = std::thread(&VirtualPhotodetector::serve, this);
}

VirtualPhotodetector::~VirtualPhotodetector()
{
    // Stopping and waking first makes poll return so the thread can end. Descriptors are closed
    // only after the join, so the thread never polls or writes a closed one.
    m_stop = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
    closeTerminal();
    for (const int fd : m_wakePipe) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool VirtualPhotodetector::openTerminal()
{
    if (::pipe(m_wakePipe) != 0)
        return false;
    // Both pipe ends are non-blocking: wake() never stalls on a full pipe, and the drain loop in
    // serve() ends once the pipe is empty.
    for (const int fd : m_wakePipe)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // A new pseudo-terminal needs the master opened and the slave granted and unlocked before its
    // name can be asked for.
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return false;
    std::array<char, 128> name {};
    if (::ptsname_r(m_master, name.data(), name.size()) != 0)
        return false;
    m_portName = QString::fromLocal8Bit(name.data());

    // Holding the slave side open keeps the master from seeing a hang-up whenever
    // a client closes the port; raw mode stops the terminal echoing replies back.
    m_slave = ::open(name.data(), O_RDWR | O_NOCTTY);
    if (m_slave < 0)
        return false;
    termios settings {};
    if (::tcgetattr(m_slave, &settings) != 0)
        return false;
    ::cfmakeraw(&settings);
    // A speed no client asks for, so that the speed a client sets shows in lineSpeed().
    ::cfsetspeed(&settings, B38400);
    if (::tcsetattr(m_slave, TCSANOW, &settings) != 0)
        return false;

    // A client that never reads must not block the serving thread on a write.
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    return true;
}

void VirtualPhotodetector::closeTerminal()
{
    // Resetting to -1 makes a second call close nothing.
    for (int *fd : { &m_master, &m_slave }) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void VirtualPhotodetector::hangUp()
{
    // The slave side stays open until this object goes, so the terminal's number
    // cannot pass to another program's new terminal while a test still uses the name.
    ::close(m_master);
    m_master = -1;
}

int VirtualPhotodetector::lineSpeed() const
{
    // Read under the lock, because readCommands updates it on the serving thread.
    const std::lock_guard lock(m_mutex);
    return m_lineSpeed;
}

// Read while the client holds the port: a serial library puts the terminal's
// settings back when it closes it.
int VirtualPhotodetector::currentLineSpeed() const
{
    termios settings {};
    if (m_slave < 0 || ::tcgetattr(m_slave, &settings) != 0)
        return -1;
    // Only these rates are recognised; any other speed code gives -1.
    static const std::array<std::pair<speed_t, int>, 8> speeds { { { B1200, 1200 }, { B2400, 2400 },
        { B4800, 4800 }, { B9600, 9600 }, { B19200, 19200 }, { B38400, 38400 }, { B57600, 57600 },
        { B115200, 115200 } } };
    const speed_t speed = ::cfgetospeed(&settings);
    for (const auto &[code, baud] : speeds) {
        if (code == speed)
            return baud;
    }
    return -1;
}

void VirtualPhotodetector::wake() const
{
    if (m_wakePipe[1] < 0)
        return;
    // One byte is enough to make poll see the pipe readable. When the pipe is full, the write
    // fails without blocking, and the bytes already there still wake the thread.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(m_wakePipe[1], &byte, 1);
}

void VirtualPhotodetector::serve()
{
    while (!m_stop) {
        // Both values are read together under the lock, which is then released for the poll, so
        // setters are not held up while the thread waits. A timeout of -1 waits until input or a
        // wake.
        const auto [timeout, writing] = [this] {
            const std::lock_guard lock(m_mutex);
            return std::pair(pollTimeoutMs().value_or(-1), m_endlessLine);
        }();
        // Asks for POLLOUT only while the endless line is on; otherwise poll would return at once
        // whenever the master could take bytes.
        const auto events = static_cast<short>(writing ? POLLIN | POLLOUT : POLLIN);
        std::array<pollfd, 2> fds { pollfd { m_master, events, 0 },
            pollfd { m_wakePipe[0], POLLIN, 0 } };
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        // An interrupted poll is not treated as a failure; any other failure ends the thread.
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(m_wakePipe[0], drain, sizeof drain) > 0) { }
        }
        if (m_stop)
            break;
        if (fds[0].revents & (POLLERR | POLLNVAL))
            break;
        if (fds[0].revents & POLLIN)
            readCommands();

        // readCommands takes the lock itself, so the lock for sending is taken only after it
        // returns.
        const std::lock_guard lock(m_mutex);
        sendDueReplies();
        sendDueUnasked();
        if (fds[0].revents & POLLOUT)
            sendEndlessBytes();
        // Once the last reply has been read, or waited for long enough, vanishing closes the
        // master and ends the thread.
        if (m_vanishingSince && lastReplyCollected()) {
            hangUp();
            m_vanished = true;
            break;
        }
    }
}

std::optional<int> VirtualPhotodetector::pollTimeoutMs() const
{
    // While vanishing, polls every 5 ms to watch the client drain the slave.
    if (m_vanishingSince)
        return static_cast<int>(kVanishPoll.count());
    std::optional<std::chrono::steady_clock::time_point> due;
    if (!m_pending.empty())
        due = m_pending.front().due;
    // Takes the earlier of the next queued reply and the next unasked line. The front of m_pending
    // is always the next to go, because sendDueReplies takes entries from the front.
    if (m_unaskedInterval.count() > 0)
        due = std::min(due.value_or(m_nextUnasked), m_nextUnasked);
    if (!due)
        return std::nullopt;
    // Rounded up so poll does not return just before the due time: a reply due in 2.3 ms gives 3
    // ms, and an overdue one gives 0.
    const auto left
        = std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

void VirtualPhotodetector::readCommands()
{
    std::array<char, 4096> buffer {};
    const ssize_t count = ::read(m_master, buffer.data(), buffer.size());
    // Nothing read, or a failed read, leaves all state alone.
    if (count <= 0)
        return;
    const std::lock_guard lock(m_mutex);
    // A client that talks again has read the last reply.
    if (m_vanishingSince)
        m_vanishNow = true;
    if (m_keepingHistory)
        m_bytesReceived.append(buffer.data(), count);
    m_lineSpeed = currentLineSpeed();
    for (ssize_t i = 0; i < count; ++i)
        frameByte(buffer[static_cast<size_t>(i)]);
}

void VirtualPhotodetector::frameByte(char byte)
{
    if (m_openCommand.isEmpty()) {
        // Bytes between commands (line ends, noise) carry no meaning.
        if (byte == '<')
            m_openCommand = QByteArray(1, byte);
        return;
    }
    m_openCommand.append(byte);
    if (byte == '<')
        m_openCommandMixed = true;
    // A command ends at its '>' or, if never closed, at kMaxCommandLength bytes. A second '<'
    // inside, as in "<re<ad>", marks it interleaved, so it gets an invalid-command reply.
    if (byte != '>' && m_openCommand.size() < kMaxCommandLength)
        return;
    acceptCommand(m_openCommand, m_openCommandMixed);
    m_openCommand.clear();
    m_openCommandMixed = false;
}

void VirtualPhotodetector::acceptCommand(const QByteArray &framed, bool interleaved)
{
    const QString text = QString::fromUtf8(framed);
    if (m_keepingHistory)
        m_commandsReceived << text;
    if (interleaved)
        ++m_interleaved;
    // History and the interleaved count are kept even for commands that will get no reply.
    if (m_fault == Fault::Silent || m_vanishingSince || m_endlessLine)
        return;

    const auto now = std::chrono::steady_clock::now();
    // Each reply is due m_replyDelay after the later of now and the last queued reply's due time,
    // so replies keep their order and spacing. With a 50 ms delay, three commands arriving
    // together are due at +50, +100 and +150 ms.
    auto due = std::max(now, m_pending.empty() ? now : m_pending.back().due) + m_replyDelay;
    if (text == QLatin1String("<zero>") && m_fault == Fault::None)
        due += m_zeroDuration;
    m_pending.push_back({ text, interleaved, due, std::nullopt });
}

void VirtualPhotodetector::sendDueReplies()
{
    const auto now = std::chrono::steady_clock::now();
    while (!m_vanishingSince && !m_pending.empty() && m_pending.front().due <= now) {
        const PendingCommand command = m_pending.front();
        m_pending.pop_front();
        // A split reply's tail is sent as it is and skips the countdowns below, so a split reply
        // counts as one reply.
        if (command.tail) {
            send(*command.tail);
            continue;
        }
        if (const auto split = takeSplitReply(command)) {
            send(split->head);
            // The tail goes back to the front with no command text and is due after the gap, so
            // nothing queued can overtake it.
            m_pending.push_front({ QString(), false, now + split->gap, split->tail });
        } else {
            const QByteArray reply = replyTo(command);
            // Taken before the write: the receiver cannot have the reply any earlier.
            if (m_keepingHistory && command.text == QLatin1String("<read>"))
                m_readRepliesSent.push_back(std::chrono::steady_clock::now());
            send(reply);
        }
        // Both countdowns drop the queued commands when they run out. Vanishing also ends this
        // loop through the loop's own condition.
        if (m_repliesBeforeSilence && --*m_repliesBeforeSilence <= 0) {
            m_repliesBeforeSilence.reset();
            m_fault = Fault::Silent;
            m_pending.clear();
        }
        if (m_repliesBeforeVanishing && --*m_repliesBeforeVanishing <= 0) {
            m_repliesBeforeVanishing.reset();
            m_vanishingSince = now;
            m_pending.clear();
        }
    }
}

void VirtualPhotodetector::sendDueUnasked()
{
    const auto now = std::chrono::steady_clock::now();
    if (m_unaskedInterval.count() == 0 || m_vanishingSince || now < m_nextUnasked)
        return;
    send(m_unaskedLine);
    ++m_unaskedSent;
    // Timed from now rather than from the missed time, so a late pass sends one line, not a burst
    // to catch up.
    m_nextUnasked = now + m_unaskedInterval;
}

void VirtualPhotodetector::sendEndlessBytes()
{
    // Offers 16000 bytes a pass; the non-blocking write takes what fits, and send() drops the
    // rest.
    static const QByteArray digits = QByteArray("1234567890").repeated(1600);
    if (m_endlessLine && !m_vanishingSince)
        send(digits);
}

// Replies are short; a client that leaves the terminal full loses the rest.
void VirtualPhotodetector::send(const QByteArray &bytes)
{
    if (m_master < 0)
        return;
    const ssize_t written = ::write(m_master, bytes.constData(), bytes.size());
    if (written > 0)
        m_bytesSent += written;
}

std::optional<VirtualPhotodetector::SplitReply> VirtualPhotodetector::takeSplitReply(
    const PendingCommand &command)
{
    // An interleaved command or a fault takes precedence, and the split reply stays queued for a
    // later command.
    if (command.interleaved || m_fault != Fault::None)
        return std::nullopt;
    const auto queued = m_splitReplies.find(innerText(command.text));
    if (queued == m_splitReplies.end() || queued->empty())
        return std::nullopt;
    SplitReply split = queued->front();
    queued->pop_front();
    return split;
}

bool VirtualPhotodetector::lastReplyCollected()
{
    const auto waited = std::chrono::steady_clock::now() - *m_vanishingSince;
    if (m_vanishNow || waited >= kVanishGrace)
        return true;
    int unread = 0;
    // FIONREAD on the slave gives the bytes still waiting for the client. If the call fails, the
    // device vanishes at once.
    if (::ioctl(m_slave, FIONREAD, &unread) != 0)
        return true;
    if (unread > 0) {
        m_lastReplySeenWaiting = true;
        return false;
    }
    // Once bytes were seen waiting, an empty buffer means the client has read them. A reply never
    // seen waiting gets kVanishSettle, 100 ms, before the device goes.
    return m_lastReplySeenWaiting || waited >= kVanishSettle;
}

QByteArray VirtualPhotodetector::replyTo(const PendingCommand &command)
{
    // Precedence runs: interleaved command, fault, queued one-time reply, fixed reply, and then
    // the protocol itself.
    if (command.interleaved)
        return invalidCommandLine();
    const QString inner = innerText(command.text);
    if (m_fault != Fault::None)
        return faultReply(inner);
    if (auto queued = m_queuedReplies.find(inner);
        queued != m_queuedReplies.end() && !queued->empty()) {
        QByteArray reply = queued->front();
        queued->pop_front();
        return reply;
    }
    if (const auto it = m_replies.constFind(inner); it != m_replies.constEnd())
        return *it;
    return protocolReply(inner);
}

QByteArray VirtualPhotodetector::faultReply(const QString &inner)
{
    switch (m_fault) {
    case Fault::Garbage:
        return garbageLine();
    case Fault::InvalidUtf8: {
        const QString word = inner.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        // Sends the command word followed by two bytes that never occur in UTF-8, so the reply is
        // framed correctly but cannot be decoded.
        return "<" + word.toUtf8() + " \xff\xfe>\r\n";
    }
    case Fault::InvalidCommand:
        return invalidCommandLine();
    case Fault::None:
    case Fault::Silent:
        break;
    }
    // Fault::None and Fault::Silent fall through to a normal reply.
    return protocolReply(inner);
}

QByteArray VirtualPhotodetector::protocolReply(const QString &inner)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = inner.split(blanks, Qt::SkipEmptyParts);
    const QString word = words.value(0);
    QString replyWord = word;
    if (replyWord.endsWith(u'?'))
        replyWord.chop(1);
    const QString argument = words.value(1);
    // A command with more than one argument is never valid.
    if (words.size() > 2)
        return invalidCommandLine();

    bool isNumber = false;
    const int value = argument.toInt(&isNumber);
    const auto answer
        = [&replyWord](const QString &text) { return line(u'<' + replyWord + u' ' + text + u'>'); };

    // Queries take no argument, and "read" and "zero" are spelled without a "?". The reply repeats
    // the word without its "?", so "temp?" gives "<temp 24.91>".
    if (words.size() == 1) {
        if (word == u"read")
            return answer(QString::number(m_sensor.count()));
        if (word == u"temp?")
            return answer(QString::number(m_sensor.temperature(), 'f', 2));
        if (word == u"device?")
            return answer(m_identity.productId);
        if (word == u"serial?")
            return answer(QString::number(m_identity.serialNumber));
        if (word == u"firmware?")
            return answer(m_identity.firmware);
        if (word == u"precision?")
            return answer(QString::number(m_sensor.precision()));
        if (word == u"tcomp?")
            return answer(QString::number(m_sensor.tempCompensation() ? 1 : 0));
        if (word == u"baseline?")
            return answer(QString::number(m_sensor.baseline()));
        if (word == u"zero")
            return answer(QString::number(m_sensor.zero()));
    } else if (isNumber) {
        // Setters need an integer argument within range and echo it back. "precision 4" and "tcomp
        // x" are invalid; "baseline -150" gives "<baseline -150>".
        if (word == u"precision" && value >= 1 && value <= 3) {
            m_sensor.setPrecision(value);
            return answer(QString::number(value));
        }
        if (word == u"tcomp" && (value == 0 || value == 1)) {
            m_sensor.setTempCompensation(value == 1);
            return answer(QString::number(value));
        }
        if (word == u"baseline" && std::abs(value) <= SimulatedSensor::kMaxCount) {
            m_sensor.setBaseline(value);
            return answer(QString::number(value));
        }
    }
    return invalidCommandLine();
}

QByteArray VirtualPhotodetector::garbageLine()
{
    // One run of letters and punctuation: no blanks, brackets or digits, so
    // there is never a command word with values in it.
    static constexpr std::string_view alphabet
        = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
          "!#$%&()*+,-./:;=?@[]^_{|}~";
    // Drawn from m_random, so each garbage line differs.
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(4, 24);
    QByteArray junk;
    for (int i = length(m_random); i > 0; --i)
        junk.append(alphabet[pick(m_random)]);
    return junk + "\r\n";
}

QByteArray VirtualPhotodetector::invalidCommandLine()
{
    static const std::array<QString, 3> spellings { QStringLiteral("<Invalid Command>"),
        QStringLiteral("<INVALID COMMAND>"), QStringLiteral("<invalid command>") };
    const QString &text = spellings[static_cast<size_t>(m_invalidCommandCase)];
    // The spelling cycles only under Fault::InvalidCommand, so a client sees every letter case in
    // turn; otherwise it stays where it last was.
    if (m_fault == Fault::InvalidCommand)
        m_invalidCommandCase = (m_invalidCommandCase + 1) % static_cast<int>(spellings.size());
    return line(text);
}

void VirtualPhotodetector::setIdentity(const Identity &identity)
{
    const std::lock_guard lock(m_mutex);
    m_identity = identity;
}

void VirtualPhotodetector::setFault(Fault fault)
{
    const std::lock_guard lock(m_mutex);
    m_fault = fault;
}

void VirtualPhotodetector::setReplyDelay(std::chrono::milliseconds delay)
{
    const std::lock_guard lock(m_mutex);
    m_replyDelay = delay;
}

void VirtualPhotodetector::setZeroDuration(std::chrono::milliseconds duration)
{
    const std::lock_guard lock(m_mutex);
    m_zeroDuration = duration;
}

void VirtualPhotodetector::vanishAfter(int replies)
{
    {
        const std::lock_guard lock(m_mutex);
        if (replies > 0) {
            // A count of zero or less vanishes at once: m_vanishNow skips waiting for the client
            // to read, and the wake makes the serving thread act without waiting out its poll
            // timeout.
            m_repliesBeforeVanishing = replies;
        } else {
            m_vanishingSince = std::chrono::steady_clock::now();
            m_vanishNow = true;
            m_pending.clear();
        }
    }
    wake();
}

void VirtualPhotodetector::fallSilentAfter(int replies)
{
    const std::lock_guard lock(m_mutex);
    // A positive count lets that many replies out first; zero or less silences the device at once
    // and drops queued commands.
    if (replies > 0) {
        m_repliesBeforeSilence = replies;
        return;
    }
    m_fault = Fault::Silent;
    m_pending.clear();
}

void VirtualPhotodetector::setReply(const QString &command, const QString &reply)
{
    // A reply that already ends in a line feed is sent as given; otherwise CR LF is added.
    setRawReply(command, reply.endsWith(QLatin1Char('\n')) ? reply.toUtf8() : line(reply));
}

void VirtualPhotodetector::setRawReply(const QString &command, const QByteArray &bytes)
{
    const std::lock_guard lock(m_mutex);
    m_replies.insert(command, bytes);
}

void VirtualPhotodetector::queueReplies(const QString &command, const QStringList &replies)
{
    const std::lock_guard lock(m_mutex);
    // The key is the text between the brackets, as innerText gives it. Queued replies are used
    // once each, in order, before any fixed reply for the same command.
    std::deque<QByteArray> &queue = m_queuedReplies[command];
    for (const QString &reply : replies)
        queue.push_back(line(reply));
}

void VirtualPhotodetector::queueSplitReply(const QString &command, const QByteArray &head,
    const QByteArray &tail, std::chrono::milliseconds gap)
{
    const std::lock_guard lock(m_mutex);
    // Each entry is used once, for the next command with this inner text that arrives without
    // interleaving or a fault.
    m_splitReplies[command].push_back({ head, tail, gap });
}

void VirtualPhotodetector::clearReplies()
{
    const std::lock_guard lock(m_mutex);
    m_replies.clear();
    m_queuedReplies.clear();
    m_splitReplies.clear();
}

void VirtualPhotodetector::sendUnasked(const QByteArray &line, int linesPerSecond)
{
    {
        const std::lock_guard lock(m_mutex);
        m_unaskedLine = line;
        // The interval is one second divided by the rate, so 4 lines a second gives 250 ms. Zero
        // or less stops the lines, and the first line goes out at once.
        m_unaskedInterval = linesPerSecond > 0
            ? std::chrono::nanoseconds(std::chrono::seconds(1)) / linesPerSecond
            : std::chrono::nanoseconds(0);
        m_nextUnasked = std::chrono::steady_clock::now();
    }
    wake();
}

int VirtualPhotodetector::unaskedLinesSent() const
{
    const std::lock_guard lock(m_mutex);
    return m_unaskedSent;
}

void VirtualPhotodetector::sendEndlessLine()
{
    {
        const std::lock_guard lock(m_mutex);
        m_endlessLine = true;
        // Queued replies are dropped and an opening "<read " is sent, so the client sees a reply
        // line that never ends. While this lasts, acceptCommand queues nothing.
        m_pending.clear();
        send("<read ");
    }
    wake();
}

qint64 VirtualPhotodetector::bytesSent() const
{
    const std::lock_guard lock(m_mutex);
    return m_bytesSent;
}

void VirtualPhotodetector::setLightShow(bool on)
{
    const std::lock_guard lock(m_mutex);
    m_sensor.setLightShow(on);
}

double VirtualPhotodetector::noiseWidth() const
{
    const std::lock_guard lock(m_mutex);
    return m_sensor.noiseWidth();
}

void VirtualPhotodetector::setKeepingHistory(bool keep)
{
    const std::lock_guard lock(m_mutex);
    m_keepingHistory = keep;
}

// Copies of their own, here and for the bytes: a shared copy would let the serving
// thread's next append decide alone, from the count of sharers, whether to grow the
// storage in place while the caller lets go of it.
QStringList VirtualPhotodetector::commandsReceived() const
{
    const std::lock_guard lock(m_mutex);
    return { m_commandsReceived.cbegin(), m_commandsReceived.cend() };
}

std::vector<std::chrono::steady_clock::time_point> VirtualPhotodetector::readRepliesSent() const
{
    const std::lock_guard lock(m_mutex);
    return m_readRepliesSent;
}

void VirtualPhotodetector::clearCommandsReceived()
{
    const std::lock_guard lock(m_mutex);
    // All three histories are cleared together.
    m_commandsReceived.clear();
    m_readRepliesSent.clear();
    m_bytesReceived.clear();
}

QByteArray VirtualPhotodetector::bytesReceived() const
{
    const std::lock_guard lock(m_mutex);
    return { m_bytesReceived.constData(), m_bytesReceived.size() };
}

int VirtualPhotodetector::interleavedCommands() const
{
    const std::lock_guard lock(m_mutex);
    return m_interleaved;
}

int VirtualPhotodetector::baseline() const
{
    const std::lock_guard lock(m_mutex);
    return m_sensor.baseline();
}

int VirtualPhotodetector::precision() const
{
    const std::lock_guard lock(m_mutex);
    return m_sensor.precision();
}

bool VirtualPhotodetector::tempCompensation() const
{
    const std::lock_guard lock(m_mutex);
    return m_sensor.tempCompensation();
}
