/*
 * Turns the libisofs message queue into the engine's LibraryMessage records, under the shared
 * libisofs lock. queueIsoMessages makes libisofs queue messages instead of printing them,
 * takeIsoMessages drains that queue without waiting for the lock, and isoErrorText words a return
 * code.
 */
#include <cstdint>
// libburn.h before libisofs.h: libisofs.h declares a global struct burn_source.
#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include "engine/shared/IsoMessages.h"

#include "engine/Libraries.h"

#include <mutex>

namespace DiscLibraries {

void queueIsoMessages()
{
    std::lock_guard guard(EngineLibraries::isoLock());
    // Queue from UPDATE upward, print nothing ("NEVER"), and put the given prefix before any
    // printed line.
    iso_set_msgs_severities(const_cast<char *>("UPDATE"), const_cast<char *>("NEVER"),
                            const_cast<char *>("libisofs : "));
}

std::vector<LibraryMessage> takeIsoMessages()
{
    std::vector<LibraryMessage> messages;
    // Never wait here: an image may be written on another thread for minutes.
    std::unique_lock guard(EngineLibraries::isoLock(), std::try_to_lock);
    if (!guard.owns_lock())
        return messages;
    int code = 0;
    int imageId = 0;
    char text[ISO_MSGS_MESSAGE_LEN] = {};
    char severity[80] = {};
    // Each call that returns 1 takes one queued message of any severity; the loop ends when the
    // queue is empty.
    while (iso_obtain_msgs(const_cast<char *>("ALL"), &code, &imageId, text, severity) == 1) {
        // libisofs reports no errno here, so osErrno stays 0.
        LibraryMessage message {code, QString::fromLatin1(severity), 0, QString::fromLocal8Bit(text)};
        message.library = QStringLiteral("libisofs");
        messages.push_back(message);
    }
    return messages;
}

QString isoErrorText(int code)
{
    const char *text = iso_error_to_msg(code);
    // A code libisofs has no text for reads, for example, "error -5".
    return text ? QString::fromUtf8(text) : QStringLiteral("error %1").arg(code);
}

} // namespace DiscLibraries
