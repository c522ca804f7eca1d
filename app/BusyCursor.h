#pragma once
// The hourglass while the program works on the GUI thread, restored when the scope ends, also
// on an early return.

#include <QCursor>
#include <QGuiApplication>

namespace quillmere {

class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace quillmere
