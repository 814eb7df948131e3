#pragma once

#include "cli/CliSession.h"

#include <optional>

// The commands of kestrane-cli; each answers the status to exit with.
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
} // namespace Cli
