#pragma once

#include <QString>

// The libraries' own messages (libisofs, libburn), with their severities and codes: useful to whoever
// tracks a fault down, noise to everyone else. They reach stderr only when asked for: KESTRANE_DEBUG
// set (to anything but 0) in the environment, or kestrane-cli --verbose. Each line starts with the
// program's name.
namespace DebugLog {

bool enabled();
// Switches the log on (or off again) whatever the environment says otherwise.
void enable(bool on = true);
// The name lines start with: "kestrane" unless the program says otherwise.
QString program();
void setProgram(const QString &name);
// `text` on stderr after the program's name, when the log is on.
void line(const QString &text);

} // namespace DebugLog
