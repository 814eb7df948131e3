/*
 * Answers questions about the drives held in the shared registry, tracks the selected drive, and
 * reads what a medium already holds before it is written. Every public call first checks that it
 * runs on this object's thread, and qFatal ends the program otherwise. A selection counts only
 * while the registry's generation is unchanged; after that, the default writer is used. Medium
 * questions refresh the entry's lastMedium through the registry first. Virtual drives, which are
 * image files, are answered without touching a device.
 */
#include "engine/DriveSide.h"

#include "engine/TDVDWriterPro2.h"

#include "engine/drives/DriveRegistry.h"
#include "engine/drives/MediaTable.h"
#include "engine/drives/MediumHead.h"
#include "engine/drives/StickDrive.h"
#include "engine/drives/StickEntries.h"
#include "engine/drives/UdisksModel.h"
#include "engine/shared/LibraryMessages.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

using Drives::BlockBytes;
using Drives::DriveRegistry;
using Drives::registry;
using Entry = Drives::DriveRegistry::Entry;

namespace {

// Null for a missing index, a non-stick address, or a drive that is not a StickDrive.
Drives::StickDrive *stickAt(int index)
{
    Entry *entry = registry().entry(index);
    if (!entry || !Drives::isStickAddress(entry->description.address))
        return nullptr;
    return dynamic_cast<Drives::StickDrive *>(entry->drive.get());
}

// An empty label on "/dev/sdb1" gives "(no label) /dev/sdb1".
QString labelText(const QString &label, const QString &device)
{
    return label.isEmpty() ? QStringLiteral("(no label) %1").arg(device) : label;
}

enum class Recording { WriteOnce, Sequential, InPlace };

struct MediumKind
{
    QString name;
    Recording recording = Recording::WriteOnce;
};

// Rewritable media by MMC profile: a sequential one holds data once it is not blank; one written in
// place (libburn calls it blank whatever it holds) only tells by what lies at its start.
MediumKind kindOf(int profile)
{
    // Every profile not listed falls to the default: write-once, with an empty name.
    switch (profile) {
    case 0x0a:
        return {QStringLiteral("CD-RW"), Recording::Sequential};
    case 0x14:
        return {QStringLiteral("DVD-RW"), Recording::Sequential};
    case 0x13:
        return {QStringLiteral("DVD-RW"), Recording::InPlace};
    case 0x12:
        return {QStringLiteral("DVD-RAM"), Recording::InPlace};
    case 0x1a:
        return {QStringLiteral("DVD+RW"), Recording::InPlace};
    case 0x2a:
        return {QStringLiteral("DVD+RW DL"), Recording::InPlace};
    case 0x43:
        return {QStringLiteral("BD-RE"), Recording::InPlace};
    default:
        return {};
    }
}

// At most MediumHeadBytes from the file's start; empty when it cannot be opened.
QByteArray readVirtualHead(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(Drives::MediumHeadBytes);
}

} // namespace

// The timers are children of this object and are deleted with it.
DriveSide::DriveSide(TDVDWriterPro2 &engine)
    : m_engine(engine)
    , m_poll(new QTimer(this))
    , m_verifyPoll(new QTimer(this))
{
    // 100 ms gives ten updates a second.
    m_poll->setInterval(100); // progress reaches the receivers ten times a second
    connect(m_poll, &QTimer::timeout, this, &DriveSide::pollJob);
    m_verifyPoll->setInterval(100);
}

void DriveSide::requireOwnThread(const char *call) const
{
    if (QThread::currentThread() != thread())
        qFatal("TDVDWriterPro2::%s was called on a thread other than its drive side's", call);
}

// After a failed SelectDrive this returns -1, not the default writer. A selection made before the
// registry's generation changed (a drive came or went) falls back to the default writer.
int DriveSide::currentIndex() const
{
    if (m_selectionMade && m_selectionGeneration == registry().generation())
        return m_selected;
    return registry().defaultWriter();
}

Entry *DriveSide::current() const
{
    return registry().entry(currentIndex());
}

bool DriveSide::InitializeDrives()
{
    requireOwnThread("InitializeDrives");
    return registry().initialize();
}

int DriveSide::DriveCount() const
{
    requireOwnThread("DriveCount");
    return registry().count();
}

// Built from the index alone: 0 gives "D", 3 gives "G".
QString DriveSide::DriveLetter(int index) const
{
    requireOwnThread("DriveLetter");
    if (!registry().entry(index))
        return {};
    return QString(QChar('D' + index));
}

QString DriveSide::DriveVendor(int index) const
{
    requireOwnThread("DriveVendor");
    const Entry *entry = registry().entry(index);
    return entry ? entry->description.vendor : QString();
}

QString DriveSide::DriveProduct(int index) const
{
    requireOwnThread("DriveProduct");
    const Entry *entry = registry().entry(index);
    return entry ? entry->description.product : QString();
}

QString DriveSide::DriveLeftOut(int index) const
{
    requireOwnThread("DriveLeftOut");
    const Entry *entry = registry().entry(index);
    return entry ? entry->leftOut : QString();
}

bool DriveSide::IsWriter(int index) const
{
    requireOwnThread("IsWriter");
    const Entry *entry = registry().entry(index);
    return entry && entry->description.writer;
}

// The attempt is recorded before anything can fail, so a failed select leaves no drive current
// rather than the default one. A busy entry is selected without being acquired.
bool DriveSide::SelectDrive(int index)
{
    requireOwnThread("SelectDrive");
    DriveRegistry &r = registry();
    m_selectionMade = true;
    m_selectionGeneration = r.generation();
    m_selected = -1;
    m_lastSelectProblem.clear();
    Entry *entry = r.entry(index);
    if (!entry)
        return false;
    if (!entry->busy) {
        std::vector<DiscLibraries::LibraryMessage> said;
        // The collector gathers what the libraries say during acquire only; it is removed right
        // after.
        r.addCollector(&said);
        const bool held = r.acquire(*entry);
        r.removeCollector(&said);
        // Read here for the reason, logged as any other.
        for (const DiscLibraries::LibraryMessage &message : said) {
            // Debug messages are dropped; all others are logged.
            if (!DiscLibraries::isDebug(message))
                DiscLibraries::logMessage(message);
        }
        if (!held) {
            // The first message at SORRY severity or higher becomes the reason LastSelectProblem
            // reports.
            const int sorry = DiscLibraries::severityRank(QStringLiteral("SORRY"));
            for (const DiscLibraries::LibraryMessage &message : said) {
                if (DiscLibraries::severityRank(message.severity) >= sorry) {
                    m_lastSelectProblem = message.text.trimmed();
                    break;
                }
            }
            return false;
        }
    }
    m_selected = index;
    return true;
}

QString DriveSide::LastSelectProblem() const
{
    requireOwnThread("LastSelectProblem");
    return m_lastSelectProblem;
}

int DriveSide::DiscType()
{
    requireOwnThread("DiscType");
    Entry *entry = current();
    // A virtual disc is always a random-access one.
    if (entry && entry->isVirtual)
        return Drives::DiscTypes::RandomAccess;
    if (!entry || !registry().refreshMedium(*entry))
        return Drives::DiscTypes::NoWritableMedium;
    return Drives::discTypeFor(entry->lastMedium.profile, entry->lastMedium.status);
}

MediumDetails DriveSide::CurrentMedium()
{
    requireOwnThread("CurrentMedium");
    Entry *entry = current();
    if (entry && entry->isVirtual) {
        MediumDetails details;
        details.state = MediumDetails::State::Blank;
        details.virtualDisc = true;
        return details;
    }
    if (!entry || !registry().refreshMedium(*entry))
        return {};
    return Drives::mediumDetailsFor(entry->lastMedium.profile, entry->lastMedium.status);
}

// A virtual drive reports only FormatRandomAccess.
bool DriveSide::HasCapability(int code)
{
    requireOwnThread("HasCapability");
    Entry *entry = current();
    if (!entry)
        return false;
    if (entry->isVirtual)
        return code == Drives::Capabilities::FormatRandomAccess;
    return registry().refreshMedium(*entry) &&
        Drives::driveHasCapability(code, entry->lastMedium.driveProfiles);
}

int DriveSide::MaxWriteSpeed()
{
    requireOwnThread("MaxWriteSpeed");
    Entry *entry = current();
    // 0 means unknown: no drive, a virtual drive, or a failed refresh.
    if (!entry || entry->isVirtual || !registry().refreshMedium(*entry))
        return 0;
    return entry->lastMedium.maxWriteSpeed;
}

void DriveSide::SetWriteSpeed(int multiple)
{
    requireOwnThread("SetWriteSpeed");
    // Only stored here.
    m_speedMultiple = multiple;
}

int64_t DriveSide::FreeBlocks()
{
    requireOwnThread("FreeBlocks");
    Entry *entry = current();
    if (!entry)
        return 0;
    // Bytes are divided by BlockBytes, so a partial block is not counted.
    if (entry->isVirtual)
        return entry->virtualSize / BlockBytes;
    if (!registry().refreshMedium(*entry))
        return 0;
    return entry->lastMedium.freeBytes / BlockBytes;
}

void DriveSide::EjectTray()
{
    requireOwnThread("EjectTray");
    Entry *entry = current();
    // A busy drive is left alone.
    if (!entry || entry->isVirtual || entry->busy)
        return;
    // Released with eject; the next use opens the drive again, closing the tray.
    entry->drive->release(true);
    registry().pumpMessages();
}

// Returns nullopt when there is nothing to ask the user about: no drive, a stick, a blank or
// absent medium, a write-once medium, or a drive that cannot be opened. Otherwise it returns where
// the data is, what kind of medium holds it, its label and the bytes used.
std::optional<DiscContents> DriveSide::DataOnDisc()
{
    requireOwnThread("DataOnDisc");
    Entry *entry = current();
    if (!entry || Drives::isStickAddress(entry->description.address))
        return std::nullopt; // no drive; a stick has its own question
    DiscContents disc;
    disc.driveLetter = DriveLetter(currentIndex());
    disc.driveName = entry->description.vendor + QLatin1Char(' ') + entry->description.product;
    Drives::MediumHead head;
    if (entry->isVirtual) {
        // A missing or empty file is a blank disc.
        const QFileInfo file(entry->virtualPath);
        if (!file.exists() || file.size() == 0)
            return std::nullopt;
        disc.device = entry->virtualPath;
        disc.kind = QStringLiteral("virtual disc");
        head = Drives::readMediumHead(readVirtualHead(entry->virtualPath));
        // A negative usedBytes means the head gave no size, so the file's size is used.
        if (head.usedBytes < 0)
            head.usedBytes = file.size();
    } else {
        if (entry->busy || !registry().acquire(*entry))
            return std::nullopt; // a drive that cannot be opened is not written either
        entry->lastMedium = entry->drive->medium();
        registry().pumpMessages();
        const MediumKind kind = kindOf(entry->lastMedium.profile);
        const Drives::DiscStatus status = entry->lastMedium.status;
        // Write-once media are never asked about here, nor are trays with no disc or an unknown
        // status.
        if (kind.recording == Recording::WriteOnce || status == Drives::DiscStatus::Empty ||
            status == Drives::DiscStatus::Unknown)
            return std::nullopt;
        const bool written = status != Drives::DiscStatus::Blank;
        // A blank sequential medium holds nothing.
        if (!written && kind.recording == Recording::Sequential)
            return std::nullopt;
        disc.device = entry->description.devicePath;
        disc.kind = kind.name;
        const QByteArray start = entry->drive->readStart(Drives::MediumHeadBytes);
        registry().pumpMessages();
        head = Drives::readMediumHead(start);
        // A medium written in place whose start cannot be read may hold anything: asked about too.
        const bool unreadableInPlace = kind.recording == Recording::InPlace && start.isEmpty();
        // An in-place medium reported blank counts as holding data only when its start shows data
        // or cannot be read. A DVD+RW reported blank whose start shows a filesystem is asked
        // about.
        if (!written && !head.holdsData && !unreadableInPlace)
            return std::nullopt;
    }
    disc.label = head.label;
    disc.usedBytes = head.usedBytes;
    return disc;
}

// The label of a filesystem on the whole device comes first, then one per partition in the stick's
// own order.
std::optional<StickInfo> DriveSide::StickDetails(int index) const
{
    requireOwnThread("StickDetails");
    const Drives::StickDrive *drive = stickAt(index);
    if (!drive)
        return std::nullopt;
    const Drives::Udisks::Stick &stick = drive->stick();
    StickInfo info;
    info.vendor = stick.vendor;
    info.model = stick.model;
    info.size = stick.size;
    info.device = stick.device;
    if (stick.hasFilesystem)
        info.labels.append(labelText(stick.label, stick.device));
    for (const Drives::Udisks::Partition &partition : stick.partitions)
        info.labels.append(labelText(partition.label, partition.device));
    return info;
}

bool DriveSide::CurrentDriveBusy() const
{
    requireOwnThread("CurrentDriveBusy");
    const Entry *entry = current();
    return entry && entry->busy;
}

int DriveSide::CurrentDrive() const
{
    requireOwnThread("CurrentDrive");
    // -1 when no drive is current.
    return current() ? currentIndex() : -1;
}

bool DriveSide::ConfirmStickWrite(int index)
{
    requireOwnThread("ConfirmStickWrite");
    Drives::StickDrive *drive = stickAt(index);
    if (drive)
        drive->confirmWrite();
    // False when the index is not a stick.
    return drive != nullptr;
}

bool DriveSide::StickLeftPartlyWritten(int index) const
{
    requireOwnThread("StickLeftPartlyWritten");
    const Drives::StickDrive *drive = stickAt(index);
    return drive && drive->leftPartlyWritten();
}

bool DriveSide::RefreshSticks()
{
    requireOwnThread("RefreshSticks");
    return registry().refreshSticks();
}

QString DriveSide::LastVerifyError() const
{
    requireOwnThread("LastVerifyError");
    // The error of the last read-back; LastReadBack returns the whole result.
    return m_lastReadBack.error;
}

ReadBack DriveSide::LastReadBack() const
{
    requireOwnThread("LastReadBack");
    return m_lastReadBack;
}

QString DriveSide::LastBurnRefusal() const
{
    requireOwnThread("LastBurnRefusal");
    return m_lastRefusal;
}
