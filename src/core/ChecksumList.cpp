/*
 * Parses published checksum lists. `signedPart` strips a clearsigned block down to its signed
 * body. `parse` then tries each remaining line first as the BSD form, then as the GNU form, and
 * finally as a bare hex digest, and `find` picks the entry for a given file name. In the GNU and
 * bare forms the algorithm comes from the digest's hex length, and an optional hint from the
 * list's file name can reject lines of another length. In the BSD form the algorithm comes from
 * the name on the line.
 */
#include "core/ChecksumList.h"

#include "engine/NativePath.h"

#include <QList>

namespace ChecksumList {

namespace {

const QByteArray SignedHeader = QByteArrayLiteral("-----BEGIN PGP SIGNED MESSAGE-----");
const QByteArray SignatureHeader = QByteArrayLiteral("-----BEGIN PGP SIGNATURE-----");

// Maps a hex length to an algorithm: 40, 64 or 128 digits are the 20, 32 or 64 digest bytes of
// SHA-1, SHA-256 or SHA-512. Any other length matches none.
std::optional<Hasher::Algorithm> algorithmOfLength(qsizetype hexDigits)
{
    switch (hexDigits) {
    case 40:
        return Hasher::Algorithm::Sha1;
    case 64:
        return Hasher::Algorithm::Sha256;
    case 128:
        return Hasher::Algorithm::Sha512;
    default:
        return std::nullopt;
    }
}

// The comparison ignores case, so "sha256" and "SHA256" both match the name `Hasher` gives that
// algorithm.
std::optional<Hasher::Algorithm> algorithmNamed(const QByteArray &name)
{
    for (Hasher::Algorithm a :
         {Hasher::Algorithm::Sha1, Hasher::Algorithm::Sha256, Hasher::Algorithm::Sha512}) {
        if (name.compare(Hasher::nameOf(a).toLatin1(), Qt::CaseInsensitive) == 0)
            return a;
    }
    return std::nullopt;
}

// An empty string does not count as hex, so an empty digest field is rejected.
bool isHex(const QByteArray &text)
{
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return !text.isEmpty();
}

// sha256sum writes a name holding a backslash or a line break with a leading backslash on the line and
// the two escaped.
QByteArray unescaped(const QByteArray &name)
{
    // A backslash followed by 'n' becomes a line break, and a backslash followed by any other
    // character yields that character, so a doubled backslash becomes a single one. A lone
    // backslash at the very end is kept as it is.
    QByteArray out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i) == '\\' && i + 1 < name.size()) {
            const char next = name.at(++i);
            out += next == 'n' ? '\n' : next;
        } else {
            out += name.at(i);
        }
    }
    return out;
}

QString nameOf(QByteArray name)
{
    if (name.startsWith("./"))
        name.remove(0, 2);
    return NativePath::decode(name);
}

// Parses a GNU-form line such as 64 hex digits, two spaces and "./disk.iso", which gives SHA-256
// for "disk.iso". The check `space + 2 > size` makes sure the mode character after the first space
// exists before it is read.
std::optional<Entry> gnuLine(QByteArray line, std::optional<Hasher::Algorithm> hint)
{
    const bool escaped = line.startsWith('\\');
    if (escaped)
        line.remove(0, 1);
    // Splitting at the first space lets a name contain spaces.
    const qsizetype space = line.indexOf(' ');
    if (space <= 0 || space + 2 > line.size())
        return std::nullopt;
    const QByteArray hex = line.left(space);
    const char mode = line.at(space + 1);
    if (!isHex(hex) || (mode != ' ' && mode != '*'))
        return std::nullopt;
    const std::optional<Hasher::Algorithm> algorithm = algorithmOfLength(hex.size());
    // A line whose length belongs to another algorithm than the file's name says is not trusted.
    if (!algorithm || (hint && *hint != *algorithm))
        return std::nullopt;
    QByteArray name = line.mid(space + 2);
    if (name.isEmpty())
        return std::nullopt;
    // A name is unescaped only when the line began with a backslash; otherwise any backslashes in
    // it are kept literally.
    return Entry {nameOf(escaped ? unescaped(name) : name), *algorithm, QByteArray::fromHex(hex)};
}

// Parses a BSD-form line. The first " (" ends the algorithm name and the last ") = " ends the file
// name, so "SHA256 (a (1).iso) = …" yields the name "a (1).iso". The digest's length must match
// the named algorithm, and the hint is not consulted.
std::optional<Entry> bsdLine(const QByteArray &line)
{
    const qsizetype open = line.indexOf(" (");
    const qsizetype close = line.lastIndexOf(") = ");
    if (open <= 0 || close <= open + 2)
        return std::nullopt;
    const std::optional<Hasher::Algorithm> algorithm = algorithmNamed(line.left(open));
    const QByteArray hex = line.mid(close + 4);
    if (!algorithm || !isHex(hex) || hex.size() != 2 * Hasher::digestBytes(*algorithm))
        return std::nullopt;
    return Entry {nameOf(line.mid(open + 2, close - open - 2)), *algorithm, QByteArray::fromHex(hex)};
}

} // namespace

bool isClearsigned(const QByteArray &text)
{
    // The header counts only at the very start of the text or at the start of a line.
    return text.startsWith(SignedHeader) || text.contains("\n" + SignedHeader);
}

QByteArray signedPart(const QByteArray &text)
{
    if (!isClearsigned(text))
        return text;
    // Runs a three-state scan. It skips everything before the header, then skips the armour header
    // lines up to the first blank line, then keeps the body up to the signature header. In the
    // body, dash escapes ("- ") are undone. Anything before the block or after the signature is
    // dropped.
    QList<QByteArray> lines = text.split('\n');
    QByteArray out;
    enum { Before, Headers, Body } state = Before;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (state == Before) {
            if (line == SignedHeader)
                state = Headers;
        } else if (state == Headers) {
            if (line.trimmed().isEmpty())
                state = Body;
        } else {
            if (line == SignatureHeader)
                break;
            // Every kept line is given a line break again, so the result ends with one.
            out += (line.startsWith("- ") ? line.mid(2) : line) + '\n';
        }
    }
    return out;
}

std::vector<Entry> parse(const QByteArray &text, std::optional<Hasher::Algorithm> hint)
{
    std::vector<Entry> entries;
    for (QByteArray line : signedPart(text).split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Blank lines and '#' comments are skipped before any form is tried.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // The BSD form is tried before the GNU form; a bare digest is accepted only when neither
        // parses. A bare entry has an empty name.
        if (std::optional<Entry> entry = bsdLine(line))
            entries.push_back(*entry);
        else if (std::optional<Entry> gnu = gnuLine(line, hint))
            entries.push_back(*gnu);
        else if (std::optional<Hasher::Algorithm> bare = algorithmOfLength(line.trimmed().size());
                 bare && isHex(line.trimmed()) && (!hint || *hint == *bare))
            entries.push_back(Entry {{}, *bare, QByteArray::fromHex(line.trimmed())});
    }
    return entries;
}

// Returns the first named entry, in list order, whose name equals `fileName` or ends in "/"
// followed by it: "isos/disk.iso" matches "disk.iso", while "mydisk.iso" does not. A bare digest
// counts only when it is the list's sole entry and `bareNamesFile` is set.
std::optional<Entry> find(const std::vector<Entry> &entries, const QString &fileName, bool bareNamesFile)
{
    for (const Entry &entry : entries) {
        if (!entry.name.isEmpty() &&
            (entry.name == fileName || entry.name.endsWith(QLatin1Char('/') + fileName)))
            return entry;
    }
    if (bareNamesFile && entries.size() == 1 && entries.front().name.isEmpty())
        return entries.front();
    return std::nullopt;
}

} // namespace ChecksumList
