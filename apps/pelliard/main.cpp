// pelliard: runs Morvane programs on a picture of the handheld.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/pelliard/command_line.h"
#include "apps/pelliard/shell.h"
#include "apps/pelliard/shell_dialogs.h"
#include "lib/util/tool_main.h"
#include "vm/machine.h"

namespace {

std::vector<std::string> arguments_of(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

} // namespace

int main(int argc, char** argv) {
    using namespace orv::frontend;
    // --help and --version answer without a display.
    const CommandLine early = parse_command_line(arguments_of(argc, argv));
    if (early.show_help) {
        std::fputs(usage_text().c_str(), stdout);
        return 0;
    }
    if (early.show_version) {
        std::puts("pelliard " ORV_VERSION);
        return 0;
    }

    QApplication application(argc, argv); // takes Qt's own options out of argv
    QApplication::setApplicationName(QStringLiteral("Pelliard"));
    QApplication::setQuitOnLastWindowClosed(false);
    const CommandLine line = parse_command_line(arguments_of(argc, argv));
    if (!line.error.empty()) {
        std::fprintf(stderr, "pelliard: %s\n%s", line.error.c_str(), usage_text().c_str());
        return orv::util::STATUS_USAGE;
    }

    QtShellDialogs dialogs;
    Shell shell(orv::the_machine(), dialogs);
    if (const int failed = shell.StartUp(line, executable_folder())) return failed;
    return shell.Run();
}
