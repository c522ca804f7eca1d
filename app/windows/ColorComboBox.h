#pragma once
// A colour choice: the standard colours and the colour last picked; a right click opens the
// colour dialog. Values are stored colours (R + G x 256 + B x 65536).

#include <QComboBox>

namespace quillmere {

class ColorComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ColorComboBox(QWidget* parent = nullptr);

    int Stored() const;
    void SetStored(int stored);

signals:
    void colorChanged(int stored);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

} // namespace quillmere
