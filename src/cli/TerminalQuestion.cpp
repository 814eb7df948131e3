#include "cli/TerminalQuestion.h"

#include "base/VisibleText.h"

#include <QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace TerminalQuestion {

namespace {

// Longer answers are no answer; the rest of such a line is still read, so that it cannot spill over.
constexpr qsizetype LongestAnswer = 256;

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// One line from the terminal, without its end; what is past LongestAnswer is dropped.
QByteArray readLine(int fd, bool &tooLong)
{
    QByteArray line;
    tooLong = false;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            return line;
        if (line.size() < LongestAnswer)
            line.append(c);
        else
            tooLong = true;
    }
}

} // namespace

bool isYes(const QByteArray &line)
{
    const QByteArray answer = line.trimmed().toLower();
    return answer == "y" || answer == "yes";
}

std::optional<bool> ask(const QString &question)
{
    if (!::isatty(STDIN_FILENO))
        return std::nullopt;
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0)
        return std::nullopt;
    ::tcflush(tty, TCIFLUSH);
    bool yes = false;
    const QString shown = VisibleText::controlsShownButLines(question);
    if (writeAll(tty, (shown + QStringLiteral(" [y/N] ")).toLocal8Bit())) {
        bool tooLong = false;
        const QByteArray line = readLine(tty, tooLong);
        yes = !tooLong && isYes(line);
    }
    ::close(tty);
    return yes;
}

} // namespace TerminalQuestion
