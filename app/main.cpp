// The window program's entry point.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmere DVD Burning"));
    QMainWindow window;
    window.resize(950, 648);
    window.show();
    return application.exec();
}
