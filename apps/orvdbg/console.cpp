// Line input for the debugger.
#include "apps/orvdbg/console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#if ORV_HAVE_EDITLINE
#include <editline/readline.h>
#endif

namespace orv::debugger {

// Returns the next line without its newline, or nothing at the end of input; the caller reads that
// end as the end of the session.
std::optional<std::string> read_line(const char* prompt) {
#if ORV_HAVE_EDITLINE
    // Line editing and history only on a terminal.
    if (isatty(STDIN_FILENO)) {
        char* line = readline(prompt);
        if (!line) return std::nullopt;
        std::string text(line);
        // Copied first, because the line comes back in a malloc'd buffer that has to be freed.
        std::free(line);
        if (!text.empty()) add_history(text.c_str());
        return text;
    }
#endif
    std::fputs(prompt, stdout);
    std::fflush(stdout);
    std::string text;
    if (!std::getline(std::cin, text)) return std::nullopt;
    // Without the echo, piped or scripted input would leave a transcript showing the output but
    // not the commands that made it.
    if (!isatty(STDIN_FILENO)) { // echo scripted input, before anything the command prints
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    }
    return text;
}

} // namespace orv::debugger
