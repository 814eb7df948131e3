#pragma once

#include <QString>

#include <optional>

// A yes/no question asked on the controlling terminal (/dev/tty), whatever standard error is bound to,
// so that the question is seen where the answer is typed. Keys typed before the question appears are
// thrown away: they were not meant as its answer. The whole line is read; only an exact "y" or "yes"
// (any case, blanks around it ignored) is yes.
namespace TerminalQuestion {

// Yes or No; none when there is no terminal to ask on (standard input is not one, or the process has
// no controlling terminal).
std::optional<bool> ask(const QString &question);

// Whether a line typed in answer means yes.
bool isYes(const QByteArray &line);

} // namespace TerminalQuestion
