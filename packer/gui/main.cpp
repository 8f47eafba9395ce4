// tovelpack: the pack builder's desktop program.
#include "packer/gui/main_frame.h"
#include "packer/gui/tovel_pack_view.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Qt's own settings are kept under this name.
    QApplication::setApplicationName(QStringLiteral("Morvane Pack"));
    CMainFrame frame;
    // A project file named on the command line is opened as by Open.
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1) frame.View()->LoadProject(arguments.at(1));
    frame.show();
    return application.exec();
}
