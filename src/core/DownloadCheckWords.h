#pragma once

#include "core/DownloadCheck.h"

#include <QString>
#include <QStringList>

// A download check in words, never saying more than it proved: the command line's lines, and the
// window's one line with its tone.
namespace DownloadCheckWords {

// One sentence each: the checksum, then each signature looked at.
QStringList lines(const DownloadCheckResult &result);

struct Line
{
    enum class Tone { Good, Caution, Bad, Plain };
    QString text;
    Tone tone = Tone::Plain;
};
// The window's line beside the image field: short, the full sentences go to its tooltip.
Line shortLine(const DownloadCheckResult &result);

// The end of a write read back intact whose image matched a signed checksum.
QString signedMatchSentence(bool stick);

// The question before a burn of an image that does not match or whose signature is bad.
QString burnQuestion(const DownloadCheckResult &result);

} // namespace DownloadCheckWords
