#pragma once

#include <QApplication>

namespace osmira::office {

// The wait cursor while the window waits for the shop (a password's hash, a save), taken away however the
// wait ends.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace osmira::office
