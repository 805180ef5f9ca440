#pragma once

#include <QString>

// A shop file's sign that a desk (or the back office) has it open: a shared lock on one byte of the file, held
// from the program's first opening of the shop to its end, however it ends. The byte lies just past the ones
// SQLite locks, in the page of the file SQLite never reads nor writes, so the sign neither waits for a save nor
// makes one wait. The lock belongs to an open file of its own, not to the process, so it is seen from the same
// program as from another.
namespace osmira {

// Marks the file, once per program. The handle that holds the lock is never closed before the program ends:
// closing any handle of a file lets go every lock the process holds on it the old way, SQLite's among them, so a
// handle closed while another connection of the program is saving would let a second writer in. A file that
// cannot be opened or locked is left unmarked: the mark is a courtesy to whoever looks, never a condition of the
// desk's work.
void markOpenByADesk(const QString& path);

// True when some program holds the mark on the file open as fd (this one included).
bool markedOpenByADesk(int fd);

} // namespace osmira
