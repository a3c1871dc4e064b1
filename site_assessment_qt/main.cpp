/*
 * Runs the window's event loop in an inner scope, so the window is destroyed before the way to
 * exit is chosen.
 */
#include <QApplication>

#include "exit_without_waiting.hpp"
#include "main_window.hpp"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setStyle("Fusion");
    int status = 0;
    {
        MainWindow window;
        window.show();
        status = QApplication::exec();
    }
    return exit_without_waiting_for_runs(status);
}
