// tovelpack: the pack builder's desktop program.
#include "apps/tovelpack/main_frame.h"
#include "apps/tovelpack/tovel_pack_view.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* USAGE = "usage: tovelpack [PROJECT.tvl]\n"
                              "Opens the pack builder's window, with the project file if one "
                              "is named.\n"
                              "  --help, --version   print this text or the version and exit\n"
                              "orvpack does the same work from the command line.\n";

} // namespace

int main(int argc, char** argv) {
    // Answered before QApplication exists, so they need no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("tovelpack " ORV_VERSION);
            return 0;
        }
    }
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
