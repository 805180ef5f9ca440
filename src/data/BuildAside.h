#pragma once

#include <QString>

// A file is built under a temporary name beside the one it is to take, in the same folder (so the final rename
// never crosses file systems), and takes its name only when it is whole: whatever stops the run half-way, the
// name holds the old file or nothing, never half a file. The temporary's name carries the building process's id,
// so a later run tells a temporary left by a killed run from one another run is still building.
namespace osmira::aside {

// A hidden name beside target for a file being built ("建立中": a new shop, "寫入中": a report or export).
QString temporaryBeside(const QString& target, const QString& purpose);

// Removes the temporaries (and the journals beside them) that killed runs left beside target for that
// purpose; those of runs still going are left alone. Returns how many were removed.
int clearStaleBeside(const QString& target, const QString& purpose);

// Flushes a file's bytes to the disk, and the folder entry of a file just renamed: false when the system refuses.
bool syncFile(const QString& path);
bool syncFolderOf(const QString& path);

// Gives the temporary the target's name only when no file of that name exists, in one step, so a file made
// there meanwhile by anyone is never replaced. False with errno EEXIST when one is there.
bool placeWithoutReplacing(const QString& temporary, const QString& target);

// Gives the temporary the target's name in one step, replacing what is there: there is always a whole file under
// the name. Only for a target the caller has checked may be replaced.
bool placeReplacing(const QString& temporary, const QString& target);

} // namespace osmira::aside
