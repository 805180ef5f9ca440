#pragma once

#include <QString>

struct termios;

// Ctrl-C while the tool asks for a password or builds a file must not leave the terminal without echo
// or a half-built file behind. Only async-signal-safe work happens in the handler.
namespace osmira::jobs::interrupts {

// Installs the handler for SIGINT, SIGTERM and SIGHUP; the program calls it once at start.
void install();

// The file being built under a temporary name right now (a new shop, a backup, a report), removed with its
// journal if the run is interrupted; the empty text: none.
void setPending(const QString& path);

// Terminal settings to put back if the run is interrupted while echo is off; nullptr forgets them.
void restoreOnInterrupt(const struct termios* settings);

} // namespace osmira::jobs::interrupts
