// tovelpack: the pack builder's desktop program.
#include "apps/tovelpack/main_frame.h"
#include "apps/tovelpack/tovel_pack_view.h"
#include "apps/tovelpack/user_dialogs.h"

#include "lib/util/tool_main.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const std::string USAGE = std::string("usage: tovelpack [PROJECT.tvl]\n"
                                      "Opens the pack builder's window, with the project file "
                                      "if one is named.\n"
                                      "  --help, --version   print this text or the version and "
                                      "exit\n"
                                      "orvpack does the same work from the command line.\n") +
                          orv::util::EXIT_STATUS_HELP + "\n";

// What is left of the arguments once Qt took its own: at most one project file, and
// no option. Returns the reason when they are not usable, else "".
std::string check_arguments(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.startsWith(QLatin1Char('-')) && argument != QStringLiteral("-"))
            return "unknown option " + argument.toStdString();
        if (i > 1) return "more than one project named";
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    // Answered before QApplication exists, so they need no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(USAGE.c_str(), stdout);
            return orv::util::STATUS_SUCCESS;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("tovelpack " ORV_VERSION);
            return orv::util::STATUS_SUCCESS;
        }
    }
    QApplication application(argc, argv);
    // Qt's own settings are kept under this name.
    QApplication::setApplicationName(QStringLiteral("Morvane Pack"));
    // The buttons and labels of Qt's own dialogs in Chinese, like the window's texts.
    InstallQtChinese(&application);
    const QStringList arguments = QApplication::arguments();
    if (const std::string error = check_arguments(arguments); !error.empty()) {
        std::fprintf(stderr, "tovelpack: %s\n%s", error.c_str(), USAGE.c_str());
        return orv::util::STATUS_USAGE;
    }
    CMainFrame frame;
    // A project file named on the command line is opened as by Open.
    if (arguments.size() > 1) frame.View()->LoadProject(arguments.at(1));
    frame.show();
    return application.exec();
}
