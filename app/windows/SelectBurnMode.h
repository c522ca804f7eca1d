#pragma once
// The choice between a data disc and an audio CD when files come from outside the program and
// both are possible.

#include <QWidget>
#include <functional>

class QToolButton;

namespace quillmere {

class IMainWindowServices;

class TFormSelectBurnMode final : public QWidget
{
    Q_OBJECT
public:
    TFormSelectBurnMode(IMainWindowServices& services, std::function<void()> burnData,
                        std::function<void()> burnAudio);

    QToolButton* DataButton() const { return m_data; }
    QToolButton* AudioButton() const { return m_audio; }
    QToolButton* CancelButton() const { return m_cancel; }

private:
    void Choose(const std::function<void()>& action);

    IMainWindowServices& m_services;
    QToolButton* m_data = nullptr;
    QToolButton* m_audio = nullptr;
    QToolButton* m_cancel = nullptr;
};

} // namespace quillmere
