#pragma once

#include <QString>

#include <vector>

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

// A program other than this one that has a shop file open.
struct FileHolder {
    qint64 pid = 0;  // 0: a program of another user, known only by its mark
    QString program; // the name the system knows it by ("osmira", "osmira-office"); empty when pid is 0
};

// The programs other than this one that have the file open: those of this user, found among the files each has
// open (the system shows another user's only to the administrator), and a desk or back office of another user by
// its mark. Empty when nobody else has it open.
std::vector<FileHolder> otherHoldersOf(const QString& path);

} // namespace osmira
