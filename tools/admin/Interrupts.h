#pragma once

#include <QString>

struct termios;

// Ctrl-C while the tool asks for a password or builds a file must not leave the terminal without echo
// or a half-built file behind. Only async-signal-safe work happens in the handler.
namespace osmira::admin::interrupts {

// Installs the handler for SIGINT, SIGTERM and SIGHUP; the program calls it once at start.
void install();

// A file being built under a temporary name (and its journal), removed if the run is interrupted.
// RAII: the file is forgotten again when the guard goes away.
class PendingFile {
public:
    explicit PendingFile(const QString& path);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
};

// The file being built under a temporary name right now, removed (with its journal) if the run is
// interrupted; the empty text: none. For a builder that announces its temporary itself (data/NewShop.h).
void setPending(const QString& path);

// Terminal settings to put back if the run is interrupted while echo is off; nullptr forgets them.
void restoreOnInterrupt(const struct termios* settings);

} // namespace osmira::admin::interrupts
