#pragma once

#include "engine/EngineCodes.h"
#include "engine/drives/DriveLayer.h"

#include <vector>

// How a failed drive job's messages become its OnWriteError.
namespace Drives {

struct WriteErrorReport
{
    int writeError = EngineCodes::DriveLibraryError;
    int driveError = 0;
    QString errorInfo;
    QString senseInfo;
    int usedMessage = -1; // index of the message the report was made from, -1 for none
};

// The OnWriteError of a failed job: 1 when the image could not be read, 3 when the drive gave sense
// data, else 2 with libburn's most severe message.
WriteErrorReport reportFailure(const std::vector<LibraryMessage> &messages, const QString &sourceError);

} // namespace Drives
