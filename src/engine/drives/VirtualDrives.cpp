/*
 * Reads the virtual-drive list, one entry per ':'-separated part. Each entry is split at its last
 * '=' into a path and an optional size; the path is made absolute and checked with stat. A bad
 * entry gets size 0 and its reason, on the drive and in the list's problems, but keeps its place
 * in the order.
 */
#include "engine/drives/VirtualDrives.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <limits>

namespace Drives {

// One trailing K, M or G, in either case, multiplies by 1024 steps. Example: "4G" gives 4 * 2^30 =
// 4294967296, while "1.5G", "G" and "0" give -1.
int64_t parseDriveSize(const QString &text)
{
    QString digits = text.trimmed();
    int64_t unit = 1;
    if (!digits.isEmpty()) {
        switch (digits.back().toUpper().unicode()) {
        case 'K':
            unit = int64_t(1) << 10;
            break;
        case 'M':
            unit = int64_t(1) << 20;
            break;
        case 'G':
            unit = int64_t(1) << 30;
            break;
        default:
            break;
        }
        if (unit != 1)
            digits.chop(1);
    }
    if (digits.isEmpty())
        return -1;
    for (QChar c : digits) {
        // isDigit also accepts digits of other scripts; the check against '9' keeps only ASCII
        // 0-9.
        if (!c.isDigit() || c.unicode() > '9')
            return -1;
    }
    bool ok = false;
    const qulonglong number = digits.toULongLong(&ok);
    // Comparing with max / unit rejects sizes whose product would overflow int64_t, and zero is
    // never a size.
    if (!ok || number == 0 || number > qulonglong(std::numeric_limits<int64_t>::max() / unit))
        return -1;
    return int64_t(number) * unit;
}

namespace {

// Why the file at `path` cannot be a virtual drive; empty when it can. stat() follows links: a link
// to a device is the device.
QString notAPlainFile(const QString &path)
{
    struct stat info
    {
    };
    // Failures other than a missing file also end here and pass.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {}; // a missing file is a blank disc, made at the first burn
    if (S_ISREG(info.st_mode))
        return {};
    return S_ISDIR(info.st_mode) ? QStringLiteral("it is a folder")
                                 : QStringLiteral("it is not a plain file");
}

} // namespace

VirtualDriveList parseVirtualDrives(const QString &value)
{
    VirtualDriveList list;
    // Empty parts are skipped: "a.iso::b.iso" gives two drives, and they take no letter.
    const QStringList entries = value.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        VirtualDrive drive;
        QString path = entry;
        // The last '=' is used, so "x=y.iso=1M" has the path "x=y.iso"; but "x=y.iso" alone reads
        // "y.iso" as a bad size.
        const qsizetype equals = entry.lastIndexOf(QLatin1Char('='));
        if (equals >= 0) {
            path = entry.left(equals);
            drive.size = parseDriveSize(entry.mid(equals + 1));
            if (drive.size < 0)
                drive.problem = QStringLiteral("\"%1\": the size is not a number of bytes with an optional "
                                               "K, M or G")
                                    .arg(entry);
        }
        if (path.isEmpty()) {
            drive.problem = QStringLiteral("\"%1\": no file given").arg(entry);
        } else {
            drive.path = QFileInfo(path).absoluteFilePath();
            // A size problem found first is kept; the file's problem replaces only an empty one.
            if (const QString why = notAPlainFile(drive.path); drive.problem.isEmpty() && !why.isEmpty())
                drive.problem =
                    QStringLiteral("\"%1\": %2; a virtual drive is a plain file of its own").arg(entry, why);
        }
        if (!drive.problem.isEmpty()) {
            drive.size = 0;
            list.problems.append(drive.problem);
        }
        list.drives.push_back(drive);
    }
    return list;
}

} // namespace Drives
