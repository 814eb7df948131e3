#pragma once

#include <QString>

// Text that comes from a disc, an image or a list file may hold control characters; on a terminal an
// escape sequence among them would move the cursor, retitle the window or hide what was written.
// Such text is shown with its control characters as escapes (\n, \t, \r, \xNN).
namespace VisibleText {

// Every control character escaped, so that the text stays on one readable line.
QString controlsShown(const QString &text);
// The same, but line breaks kept: for whole messages, whose lines are our own.
QString controlsShownButLines(const QString &text);

} // namespace VisibleText
