// Parsing the simulator's argument list.
#include "apps/pelliard/command_line.h"

#include "lib/util/tool_main.h"

namespace orv::frontend {

namespace {

// The decimal digits at the start of text, accumulated in 32 bits (wrapping); 0 when
// text does not begin with a digit.
uint32_t leading_number(const std::string& text) {
    // Example: "12x" gives 12; "" and "x" give 0. Arithmetic is unsigned 32-bit, so long numbers
    // wrap modulo 2^32.
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10u + static_cast<uint32_t>(c - '0');
    }
    return value;
}

// rfind from position 0 can only match at the start, so this tests for a prefix.
bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
    CommandLine line;
    // Only the first /S and the first /W are used; later ones are ignored without an error.
    bool seen_stop = false;
    bool seen_launcher = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (starts_with(argument, "/S")) {
            if (!seen_stop)
                line.stop_mode = static_cast<int32_t>(leading_number(argument.substr(2)));
            seen_stop = true;
        } else if (starts_with(argument, "/W")) {
            if (!seen_launcher) line.launcher_port = leading_number(argument.substr(2));
            seen_launcher = true;
        } else if (starts_with(argument, "/R")) {
            // Everything from here on is the path, joined with single spaces.
            std::string path = argument.substr(2);
            for (std::size_t j = i + 1; j < arguments.size(); ++j) {
                if (!path.empty()) path += ' ';
                path += arguments[j];
            }
            // Each check sets error only when none is set yet, so the first problem found is the
            // one reported.
            if (line.program && line.error.empty()) line.error = "more than one program named";
            line.program = path;
            // Nothing after /R is read as an option, even text such as "--dap".
            break;
        } else if (argument == "--help" || argument == "-h") {
            line.show_help = true;
        } else if (argument == "--version") {
            line.show_version = true;
        } else if (argument == "--record" || argument == "--replay") {
            if (i + 1 == arguments.size()) {
                if (line.error.empty()) line.error = argument + " needs a file";
            } else {
                (argument == "--record" ? line.record : line.replay) = arguments[++i];
            }
        } else if (argument == "--dap") {
            line.dap = true;
        } else if (argument == "--watch") {
            line.watch = true;
        } else if (starts_with(argument, "-") && argument != "-") {
            if (line.error.empty()) line.error = "unknown option " + argument;
        } else {
            if (line.program && line.error.empty()) line.error = "more than one program named";
            line.program = argument;
        }
    }
    // These checks run after the whole list is read, so they see the final flags whatever their
    // order. Their order decides which single message is reported.
    if (line.dap && line.error.empty()) {
        if (line.program)
            line.error = "--dap takes the program from the debugger's launch request";
        else if (seen_launcher)
            line.error = "--dap cannot be used with /W";
    }
    if (line.watch && line.error.empty()) {
        if (line.dap)
            line.error = "--watch cannot be used with --dap";
        else if (!line.program || line.program->empty())
            line.error = "--watch needs a program to watch";
    }
    // Example: "--replay rec.file game.orv" names a program, so it gets the last message;
    // "--record f" with no program gets the third.
    if ((!line.record.empty() || !line.replay.empty()) && line.error.empty()) {
        if (!line.record.empty() && !line.replay.empty())
            line.error = "--record and --replay cannot go together";
        else if (line.dap)
            line.error = "--record and --replay cannot be used with --dap";
        else if (!line.record.empty() && (!line.program || line.program->empty()))
            line.error = "--record needs a program to record";
        else if (!line.replay.empty() && line.program)
            line.error = "--replay takes the program from the recording";
    }
    return line;
}

std::string usage_text() {
    return "Usage: pelliard [PROGRAM.orv] [/S<n>] [/W<port>] [/R<program path>]\n"
           "       pelliard --watch PROGRAM.orv\n"
           "       pelliard --record FILE PROGRAM.orv\n"
           "       pelliard --replay FILE\n"
           "       pelliard --dap [/S<n>]\n"
           "Runs a Morvane program on a picture of the handheld.\n"
           "\n"
           "  PROGRAM.orv    the program to open at start\n"
           "  /S<n>          stop rule for debugger line markers: 0 = next line of the\n"
           "                 function last stopped in, n = line n (default: never stop)\n"
           "  /W<port>       a debugger (orvdbg) listens on 127.0.0.1 at this port\n"
           "  /R<path>       the program to open: the rest of the command line, so it\n"
           "                 comes last (\"/R\" alone takes the following arguments)\n"
           "  --dap          serve the Debug Adapter Protocol on standard input and\n"
           "                 output: the window opens empty and the client's launch\n"
           "                 request names the program (with its NAME.dbg beside it)\n"
           "  --watch        reopen the program whenever its file is written anew (a\n"
           "                 build); the file must have rested for 0.3 s and be valid\n"
           "  --record FILE  record the session from the program's start into FILE,\n"
           "                 until the program ends or the window closes\n"
           "  --replay FILE  show a recorded session in the window at real speed\n"
           "  --help         show this text\n"
           "  --version      show the version\n"
           "\n"
           "In the window: the PC keyboard plays the device keys, a click on a pictured\n"
           "key presses it, a right click opens the menu, F8 restarts the program, F12\n"
           "saves the screen as a PNG in the pictures folder, Ctrl+C copies it.\n"
           "F10 pauses, F11 runs one frame, Tab held runs fast, Backspace held rewinds,\n"
           "F7 and F9 save and load a state, Insert records a GIF.\n"
           "Home starts and stops recording the session (into the pictures folder).\n"
           "Files: mrvsim.dat (fonts) and orvo.ini (settings) beside the program; when\n"
           "installed, the fonts in <prefix>/share/pelliard and the settings and the\n"
           "programs' files in $XDG_DATA_HOME/pelliard (~/.local/share/pelliard).\n"
           "\n" +
           std::string(util::EXIT_STATUS_HELP) + "\n";
}

} // namespace orv::frontend
