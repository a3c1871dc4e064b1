#include <QApplication>
#include <QFont>

#include "exit_without_waiting.hpp"
#include "main_window.hpp"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setStyle("Fusion");
#ifdef _WIN32
    // Windows' interface font, and Tahoma where it is missing (Wine has no
    // Segoe UI) rather than the serif that Qt would fall back to.
    QFont font = QApplication::font();
    font.setFamilies({"Segoe UI", "Tahoma"});
    QApplication::setFont(font);
#endif
    int status = 0;
    {
        MainWindow window;
        window.show();
        status = QApplication::exec();
    }
    return exit_without_waiting_for_runs(status);
}
