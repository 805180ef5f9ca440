#pragma once

#include <QPointer>
#include <QWidget>

namespace osmira {

// A dialog closed by its close box, "取消" or a handler goes away only once the event loop runs again;
// until then it must not count as open.
template <typename Dialog> Dialog* openDialog(const QPointer<Dialog>& dialog)
{
    return dialog && dialog->isVisible() ? dialog.data() : nullptr;
}

// An open modeless dialog asked for again comes forward unchanged.
inline void bringForward(QWidget* window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace osmira
