#pragma once

#include "cli/CliSession.h"
#include "cli/DriveWords.h"

#include <optional>

class TDVDWriterPro2;

// What runs each command of kestrane-cli (cli/CommandTable gives each its row); each answers the status
// to exit with.
namespace Cli {
int runDrives(const Invocation &invocation);
int runMakeIso(const Invocation &invocation);
int runSize(const Invocation &invocation);
int runCopyDisc(const Invocation &invocation);
int runBurn(const Invocation &invocation);
int runErase(const Invocation &invocation);
int runVerify(const Invocation &invocation);
int runCheck(const Invocation &invocation);
// The image (or, with `devicePath`, the disc or stick it was written to) against its publisher's
// checksums and signature, said on standard output; a status to exit with unless it is good.
std::optional<int> checkDownload(const Invocation &invocation, const QString &imagePath,
                                 const QString &devicePath, bool quiet);

// A status to exit with, the reason said, when the drive at `index` is a virtual drive left out of use.
std::optional<int> refuseLeftOut(TDVDWriterPro2 &engine, int index);
// What the command line knows of the drive at `index`, which must be the current drive.
DriveFacts factsOf(TDVDWriterPro2 &engine, int index);
} // namespace Cli
