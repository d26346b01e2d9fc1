// Program entry: the application object, then the main window, then the hidden investing window.
#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return 0;
}
