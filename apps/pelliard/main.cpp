// pelliard: runs Morvane programs on a picture of the handheld.
#include <unistd.h>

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

    // With --dap standard output carries the protocol alone: the protocol keeps its
    // descriptor, and whatever else would be printed there goes to standard error.
    int protocol_fd = -1;
    if (early.dap) {
        std::fflush(stdout);
        protocol_fd = ::dup(STDOUT_FILENO);
        if (protocol_fd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
            std::perror("pelliard: --dap");
            return orv::util::STATUS_FAILURE;
        }
    }

    QApplication application(argc, argv); // takes Qt's own options out of argv
    QApplication::setApplicationName(QStringLiteral("Pelliard"));
    QApplication::setQuitOnLastWindowClosed(false);
    install_qt_chinese(application);
    const CommandLine line = parse_command_line(arguments_of(argc, argv));
    if (!line.error.empty()) {
        std::fprintf(stderr, "pelliard: %s\n%s", line.error.c_str(), usage_text().c_str());
        return orv::util::STATUS_USAGE;
    }

    QtShellDialogs dialogs;
    Shell shell(orv::the_machine(), dialogs);
    if (const int failed = shell.StartUp(line, executable_folder())) return failed;
    if (line.dap) shell.ServeDebugAdapter(STDIN_FILENO, protocol_fd);
    return shell.Run();
}
