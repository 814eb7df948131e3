/*
 * Holds the table of kestrane-cli's eight commands, in the order --help lists them, and looks rows
 * up by name. The parser reads each row's argument bounds and options. The help texts read the
 * row's synopsis, summary, details and options. Each row's run pointer is one of the Cli::run
 * functions, and Command gives it no default. Options shared by several commands are built once as
 * constants and copied into each row that lists them.
 */
#include "cli/CommandTable.h"

#include "cli/Commands.h"

namespace CliArguments {

namespace {

// All eight rows list this option, but the parser matches --quiet before any row's options, so the
// entry only adds the line to each command's --help. The shared constants come before Table
// because objects in one file are initialized in order, and Table copies them.
const Option QuietOption {
    QStringLiteral("quiet"), false, QStringLiteral("no progress on standard error"), {}};
// Shared by make-iso and size; copy-disc has its own label row, whose default is the disc's own
// label.
const Option LabelOption {QStringLiteral("label"), true,
                          QStringLiteral("the volume label (default \"New Disc\")"), QStringLiteral("L")};
// Used by make-iso and size; its value is the list file's path, shown as FILE.mst in the help.
const Option ListOption {QStringLiteral("list"), true,
                         QStringLiteral("add the files of a list file, exactly as Load List does"),
                         QStringLiteral("FILE.mst")};
// A flag for make-iso, copy-disc and size; giving it a value is a usage error.
const Option ChecksumsOption {QStringLiteral("checksums"),
                              false,
                              QStringLiteral("record MD5s of the session and of every file in the image"),
                              {}};
// Used by burn and erase. selectWriter reads the value through driveLetterOf, so "D" and "D:" are
// the same.
const Option DriveOption {QStringLiteral("drive"), true,
                          QStringLiteral("the drive letter (default: the first writer)"),
                          QStringLiteral("D")};

// Data, not a function: built once before main(), read only after it (nothing at start-up reads it).
const std::vector<Command> Table = {
    {QStringLiteral("drives"),
     {},
     QStringLiteral("list the drives"),
     QStringLiteral("One line per drive: its letter, vendor and product, the disc in it and its free "
                    "space.\nVirtual drives come from KESTRANE_VIRTUAL_DRIVES, as in the window."),
     0,
     0,
     {QuietOption},
     Cli::runDrives},
    {QStringLiteral("make-iso"),
     QStringLiteral("OUT.iso SOURCE..."),
     QStringLiteral("make an image file from files and folders"),
     QStringLiteral("Each SOURCE file or folder becomes an entry of the image's root; a folder keeps its "
                    "name.\nThe size is checked before writing; OUT.iso appears only once it is complete."),
     1,
     -1,
     {LabelOption, ListOption, ChecksumsOption, QuietOption},
     Cli::runMakeIso},
    {QStringLiteral("copy-disc"),
     QStringLiteral("DRIVE OUT.iso"),
     QStringLiteral("make an image file from the whole disc in a drive"),
     QStringLiteral(
         "DRIVE is a letter such as D or D:. The disc's files are read into a new image, which keeps\n"
         "a bootable disc's El Torito boot records and, as far as it can be laid out again, its MBR,\n"
         "and the disc's volume label unless --label gives another.\n"
         "With --raw the disc's data area (block 0 to the end of its last data track) is copied\n"
         "byte for byte instead, the copy to check against a published checksum.\n"
         "OUT.iso appears only once it is complete; Ctrl+C leaves nothing under its name."),
     2,
     2,
     {ChecksumsOption,
      {QStringLiteral("label"), true, QStringLiteral("the copy's volume label (default: the disc's own)"),
       QStringLiteral("L")},
      {QStringLiteral("raw"), false, QStringLiteral("copy the disc's blocks as they are, not its files"), {}},
      QuietOption},
     Cli::runCopyDisc},
    {QStringLiteral("burn"),
     QStringLiteral("IMAGE.iso"),
     QStringLiteral("burn an image file to a disc"),
     QStringLiteral("The disc must have room for the image. Ctrl+C cancels the burn.\nA USB stick or SD card "
                    "(listed by drives after the disc drives), or a rewritable disc that\nholds data, is "
                    "written only after a question on the terminal, or with --yes."),
     1,
     1,
     {DriveOption,
      {QStringLiteral("speed"), true,
       QStringLiteral("write speed as a multiple of the base speed (default: the highest)"),
       QStringLiteral("X")},
      {QStringLiteral("verify"),
       false,
       QStringLiteral("read the burn back and compare it with the image"),
       {}},
      {QStringLiteral("yes"),
       false,
       QStringLiteral("write to a USB stick or SD card, or over a disc's data, without asking first"),
       {}},
      {QStringLiteral("check"),
       false,
       QStringLiteral("check the image as the check command does first; burn only when it matches"),
       {}},
      {QStringLiteral("sums"), true, QStringLiteral("with --check: the checksum list to use"),
       QStringLiteral("FILE")},
      {QStringLiteral("signature"), true, QStringLiteral("with --check: the signature to use"),
       QStringLiteral("FILE")},
      {QStringLiteral("keyring"), true, QStringLiteral("with --check: the keyring file to use"),
       QStringLiteral("FILE")},
      QuietOption},
     Cli::runBurn},
    {QStringLiteral("erase"),
     {},
     QStringLiteral("erase a rewritable disc"),
     QStringLiteral("A quick erase unless --full. An erase cannot be cancelled once it runs.\nA disc "
                    "that holds data is erased only after a question on the terminal, or with\n--yes."),
     0,
     0,
     {DriveOption,
      {QStringLiteral("full"),
       false,
       QStringLiteral("erase the whole disc, not only its table of contents"),
       {}},
      {QStringLiteral("yes"), false, QStringLiteral("erase a disc that holds data without asking first"), {}},
      QuietOption},
     Cli::runErase},
    {QStringLiteral("verify"),
     QStringLiteral("IMAGE.iso|DRIVE"),
     QStringLiteral("check an image file or a disc"),
     QStringLiteral(
         "Checks an image file or the disc in DRIVE against the checksums recorded in it (make-iso\n"
         "--checksums), or with --against the disc in DRIVE against an image file, byte for byte\n"
         "over exactly the image's length. Prints the number of files checked and every damaged\n"
         "file by its path.\n"
         "Exit status 3 when damage is found, 4 when the image records no checksums."),
     1,
     1,
     {{QStringLiteral("against"), true, QStringLiteral("compare the disc in DRIVE with this image file"),
       QStringLiteral("IMAGE.iso")},
      QuietOption},
     Cli::runVerify},
    {QStringLiteral("check"),
     QStringLiteral("IMAGE"),
     QStringLiteral("check a downloaded image against its publisher's checksums and signature"),
     QStringLiteral(
         "Looks beside IMAGE for the publisher's checksum list (SHA256SUMS, SHA512SUMS, *-CHECKSUM,\n"
         "IMAGE.sha256, ...) and its OpenPGP signature (.gpg, .sign, .asc, clearsigned, or IMAGE.sig),\n"
         "hashes IMAGE and checks the signature with gpg against your keyring or --keyring.\n"
         "With --device the disc or stick IMAGE was written to is read back over IMAGE's length\n"
         "and checked in its place.\n"
         "Exit status 0 when the checksum matches, 3 when it does not or a signature is bad or\n"
         "its key revoked, 4 when there is nothing to check against."),
     1,
     1,
     {{QStringLiteral("sums"), true, QStringLiteral("the checksum list to use"), QStringLiteral("FILE")},
      {QStringLiteral("signature"), true,
       QStringLiteral("the signature over the list (or over IMAGE when named IMAGE.sig/.asc)"),
       QStringLiteral("FILE")},
      {QStringLiteral("keyring"), true, QStringLiteral("check signatures against this keyring file only"),
       QStringLiteral("FILE")},
      {QStringLiteral("device"), true,
       QStringLiteral("read back this drive (letter) or device instead of IMAGE"), QStringLiteral("D")},
      QuietOption},
     Cli::runCheck},
    {QStringLiteral("size"),
     QStringLiteral("[SOURCE...]"),
     QStringLiteral("the exact size of the image make-iso would write"),
     QStringLiteral("Prints the size in bytes and in 2048-byte blocks."),
     0,
     -1,
     {ListOption, ChecksumsOption, LabelOption, QuietOption},
     Cli::runSize},
};

} // namespace

// The bounds the parser checks are these: drives and erase take no arguments, burn, verify and
// check take exactly one, copy-disc takes exactly two, and size takes any number. make-iso takes
// one or more, so its minimum covers only OUT.iso and a missing SOURCE is not a usage error.
// burn's sums, signature and keyring are rejected later by readBurnOptions unless --check is
// given.
const std::vector<Command> &commands()
{
    // The same vector on every call, returned by reference, so callers iterate it without copying.
    return Table;
}

// A linear, case-sensitive match on the name, so "Burn" finds nothing and parse reports an unknown
// command. The pointer points into Table, which nothing changes after it is built, so it stays
// valid.
const Command *findCommand(const QString &name)
{
    for (const Command &command : commands()) {
        if (command.name == name)
            return &command;
    }
    // A null result tells parse that the word names no command.
    return nullptr;
}

} // namespace CliArguments
