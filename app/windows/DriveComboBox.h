#pragma once
// The drive and speed boxes of the command panel: lists the user picks from, never types into.
// Typed characters are swallowed (the keys that move through the list and open it still work),
// and the box says when its list is about to drop down, so that the speed list can be built
// from the drive at that moment.

#include <QComboBox>

namespace quillmere {

class TDriveComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TDriveComboBox(QWidget* parent = nullptr);

    void showPopup() override;

signals:
    // Emitted before the list shows; a handler may refill it.
    void aboutToShowPopup();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace quillmere
