#pragma once

#include "engine/Hasher.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// A publisher's list of checksums, as sha256sum and its kin write it ("HEX  NAME", "HEX *NAME") or in
// the BSD form ("SHA256 (NAME) = HEX"), possibly inside a clearsigned block. Lines of neither form
// (comments, blank lines, a signature's armour) are passed over.
namespace ChecksumList {

struct Entry
{
    QString name; // as the line gives it, without a leading "./" or "*"; empty for a digest alone
    Hasher::Algorithm algorithm = Hasher::Algorithm::Sha256;
    QByteArray digest; // raw bytes
};

// The text between a clearsigned block's header and its signature, with the dash escapes undone; the
// whole text when it is not clearsigned. Text outside the block is not part of what was signed.
QByteArray signedPart(const QByteArray &text);
bool isClearsigned(const QByteArray &text);

// Every checksum line of `text` (the signed part only, when clearsigned). `hint` is the algorithm the
// file's name promises, used for the GNU form, whose lines do not name it.
std::vector<Entry> parse(const QByteArray &text, std::optional<Hasher::Algorithm> hint = std::nullopt);

// The entry for a file named `fileName`: a line's name matches when it is that name or ends in "/" and
// that name. A list named after the file (NAME.sha256) may hold the digest alone: with `bareNamesFile`
// its one bare line counts. Empty when no line names it.
std::optional<Entry> find(const std::vector<Entry> &entries, const QString &fileName,
                          bool bareNamesFile = false);

} // namespace ChecksumList
