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

// A hidden name beside target for a file built before it takes target's name ("建立中", "備份中"):
// in the same folder, so the final rename never crosses file systems. The name carries the process id,
// so a later run can tell a temporary left by a killed run from one another run is still building.
QString temporaryBeside(const QString& target, const QString& purpose);

// Removes the temporaries (and their journals) that runs killed before they could clean up left
// beside target for the same purpose; those of runs still going are left alone. Returns how many.
int clearStaleBeside(const QString& target, const QString& purpose);

// Terminal settings to put back if the run is interrupted while echo is off; nullptr forgets them.
void restoreOnInterrupt(const struct termios* settings);

} // namespace osmira::admin::interrupts
