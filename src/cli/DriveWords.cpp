/*
 * Turns the facts the command line gathers about a drive into words for a person: a short state
 * line for the drive list, the sentence for an empty tray, and the reason a burn or erase is
 * refused. discWords names the disc from the medium's state, its virtual, pressed and kind fields
 * and the engine's disc type, using writableTypeWords and stateWords. driveStateWords builds on
 * discWords, and writeRefusal reads the same fields. The functions keep no state, so they can be
 * called in any order.
 */
#include "cli/DriveWords.h"

#include "engine/EngineCodes.h"

#include <QLocale>
#include <QStringList>

namespace Cli {

namespace {

using State = MediumDetails::State;

// Maps the engine's writable disc type to the name people know; any value not listed,
// NoWritableMedium among them, falls through to "unknown disc" with the raw number in brackets.
QString writableTypeWords(int type)
{
    using namespace EngineCodes;
    switch (type) {
    case CdR:
        return QStringLiteral("CD-R");
    case CdRw:
        return QStringLiteral("CD-RW");
    case DvdRw:
        return QStringLiteral("DVD-RW");
    case DvdR:
        return QStringLiteral("DVD-R");
    case DvdPlusRw:
        return QStringLiteral("DVD+RW");
    case DvdPlusR:
        return QStringLiteral("DVD+R");
    case RandomAccess:
        return QStringLiteral("rewritable in place (DVD-RAM, BD-RE or a virtual drive)");
    case BdR:
        return QStringLiteral("BD-R");
    }
    return QStringLiteral("unknown disc (%1)").arg(type);
}

// Only the three states a readable disc can be in have words. NoDisc and Unreadable give an empty
// string, which discWords never reaches because it answers those two states first.
QString stateWords(State state)
{
    switch (state) {
    case State::Blank:
        return QStringLiteral("blank");
    case State::Appendable:
        return QStringLiteral("appendable");
    case State::Closed:
        return QStringLiteral("closed");
    case State::NoDisc:
    case State::Unreadable:
        break;
    }
    return {};
}

// An empty kind from the medium reads as plain "disc", so the sentences built on it still make
// sense.
QString kindOf(const MediumDetails &medium)
{
    return medium.kind.isEmpty() ? QStringLiteral("disc") : medium.kind;
}

// The checks run in a fixed order: empty tray, unreadable disc, virtual or unnamed random-access
// medium, pressed disc, named random-access medium, and only then the writable type with its
// state.
QString discWords(const DriveFacts &drive)
{
    const MediumDetails &medium = drive.medium;
    if (medium.state == State::NoDisc)
        return QStringLiteral("no disc");
    if (medium.state == State::Unreadable)
        return QStringLiteral("a disc it cannot read");
    // A virtual disc, or a random-access disc whose kind the medium does not name, is described by
    // the type alone, and this comes before the pressed check.
    if (medium.virtualDisc || (drive.discType == EngineCodes::RandomAccess && medium.kind.isEmpty()))
        return writableTypeWords(EngineCodes::RandomAccess);
    // When the medium names its kind, a pressed disc is called read-only even in a random-access
    // drive, because this check comes before the one below.
    if (medium.pressed)
        return kindOf(medium) + QStringLiteral(" (pressed, read-only)");
    if (drive.discType == EngineCodes::RandomAccess)
        return kindOf(medium) + QStringLiteral(" (rewritable in place)");
    // The engine's type name is used only for a writable disc whose kind the medium names. For
    // example, discType DvdR with state Blank gives "DVD-R (blank)".
    const QString kind = drive.discType == EngineCodes::NoWritableMedium || medium.kind.isEmpty()
        ? kindOf(medium)
        : writableTypeWords(drive.discType);
    // A closed disc the engine cannot write gets the reason spelled out. A closed disc with a
    // writable type falls through to the general "(closed)" form below.
    if (medium.state == State::Closed && drive.discType == EngineCodes::NoWritableMedium)
        return kind + QStringLiteral(" (closed: nothing more can be written)");
    return kind + QStringLiteral(" (") + stateWords(medium.state) + QLatin1Char(')');
}

// For example, letter "D" and name "Vendor Model" give "drive D: (Vendor Model)".
QString driveName(const DriveFacts &drive)
{
    return QStringLiteral("drive %1: (%2)").arg(drive.letter, drive.name);
}

} // namespace

// Joins its parts with commas: the stick wording, or "reads discs only" plus the disc, or the disc
// alone, and then free space where it applies.
QString driveStateWords(const DriveFacts &drive)
{
    QStringList words;
    // A stick stands in for a rewritable disc inside the engine; the user knows it as a stick.
    if (drive.stick)
        words << QStringLiteral("USB stick or SD card");
    else if (!drive.writer)
        words << QStringLiteral("reads discs only") << discWords(drive);
    else
        words << discWords(drive);
    // Free bytes appear only for a writer holding a medium the engine can write. QLocale groups
    // the digits, so 4700000000 shows as "4,700,000,000" in an English locale.
    if (drive.writer && drive.discType != EngineCodes::NoWritableMedium)
        words << QStringLiteral("%1 bytes free").arg(QLocale().toString(qint64(drive.freeBytes)));
    return words.join(QStringLiteral(", "));
}

QString noDiscWords(const DriveFacts &drive)
{
    return QStringLiteral("There is no disc in %1.").arg(driveName(drive));
}

// Returns the first obstacle in this order: no disc, a reader-only drive, an unreadable disc, a
// pressed disc, then a medium the engine cannot write. Sticks and virtual discs are never refused
// here.
QString writeRefusal(WriteJob job, const DriveFacts &drive)
{
    if (drive.stick || drive.medium.virtualDisc)
        return {};
    const bool burn = job == WriteJob::Burn;
    const QString what = burn ? QStringLiteral("written") : QStringLiteral("erased");
    const MediumDetails &medium = drive.medium;
    if (medium.state == State::NoDisc)
        return noDiscWords(drive);
    if (!drive.writer) {
        // The drive name is capitalised to start the sentence, so "drive D: (...)" becomes "Drive
        // D: (...)".
        return QStringLiteral("%1 cannot %2 discs: it only reads them.")
            .arg(driveName(drive).replace(0, 1, QLatin1Char('D')),
                 burn ? QStringLiteral("write") : QStringLiteral("erase"));
    }
    const QString disc = QStringLiteral("The %1 in %2").arg(kindOf(medium), driveName(drive));
    if (medium.state == State::Unreadable)
        return QStringLiteral("%1 cannot be read by the drive.").arg(disc);
    if (medium.pressed)
        return QStringLiteral("%1 is a pressed, read-only disc: it cannot be %2.").arg(disc, what);
    // A writable disc type leaves the decision to the job. Past this point the engine has no
    // writable medium, so an erase is refused outright and a burn gets the closed or general
    // reason.
    if (drive.discType != EngineCodes::NoWritableMedium)
        return {};
    if (!burn)
        return QStringLiteral("%1 cannot be erased: only rewritable discs can.").arg(disc);
    if (medium.state == State::Closed)
        return QStringLiteral("%1 is closed: nothing more can be written to it.").arg(disc);
    return QStringLiteral("%1 cannot be written by this drive.").arg(disc);
}

} // namespace Cli
