#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Virtual drives: writers backed by plain files, listed in KESTRANE_VIRTUAL_DRIVES.
namespace Drives {

constexpr int64_t DefaultVirtualDriveSize = 4'700'372'992; // a single-layer DVD

struct VirtualDrive
{
    QString path; // absolute
    int64_t size = DefaultVirtualDriveSize;
    // Why the entry cannot be used; empty when it can. A left-out entry keeps its place, and so its
    // letter: the drives after it must not move up a letter and take the place of another file.
    QString problem;
};

struct VirtualDriveList
{
    std::vector<VirtualDrive> drives; // one per entry, in order
    QStringList problems; // the left-out entries, each with its reason
};

// "PATH" or "PATH=SIZE" entries separated by ':'; SIZE in bytes or with a K, M or G suffix (1024 steps).
// A virtual drive is a plain file of its own, or one still to be made: a path to anything else (a
// device, a folder, a link to either) is left out.
VirtualDriveList parseVirtualDrives(const QString &value);
// A SIZE as above; -1 when it is not one.
int64_t parseDriveSize(const QString &text);

} // namespace Drives
