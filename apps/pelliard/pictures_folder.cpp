// The screenshot folder rule.
#include "apps/pelliard/pictures_folder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "apps/pelliard/data_folder.h"

namespace orv::frontend {

namespace {

// An empty folder stays empty rather than becoming "/". An empty home then yields the relative
// ".config", which the absolute checks reject.
std::string with_separator(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// An unset variable reads as an empty string, the same as one set to nothing.
std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Only a leading '/' counts as absolute; "~/Pictures" or "$HOME/Pictures" from the environment do
// not.
bool absolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// A file that cannot be opened adds nothing to the stream, so a missing user-dirs file gives empty
// text and no pictures folder.
std::string file_text(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

PicturesEnvironment pictures_environment() {
    PicturesEnvironment environment;
    environment.xdg_pictures_dir = environment_value("XDG_PICTURES_DIR");
    environment.xdg_config_home = environment_value("XDG_CONFIG_HOME");
    environment.home = process_environment().home;
    return environment;
}

std::string pictures_dir_in_user_dirs(const std::string& text, const std::string& home) {
    std::istringstream lines(text);
    std::string found;
    for (std::string line; std::getline(lines, line);) {
        // Leading blanks are skipped; blank lines and '#' comment lines are passed over.
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        const std::string name = "XDG_PICTURES_DIR=";
        if (line.compare(start, name.size(), name) != 0) continue;
        std::string value = line.substr(start + name.size());
        // Trailing spaces, tabs and a CR are cut, then one pair of enclosing quotes is removed:
        // `XDG_PICTURES_DIR="$HOME/Pictures"\r` gives `$HOME/Pictures`.
        while (!value.empty() &&
               (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // The last line of the name counts, as when the file is read by a shell.
        found = value;
    }
    const std::string home_prefix = "$HOME";
    // "$HOME" must be followed by '/' and more: with home "/home/u", "$HOME/Pictures" gives
    // "/home/u/Pictures". "$HOMEX", "$HOME", "$HOME/" or an unknown home give empty.
    if (found.compare(0, home_prefix.size(), home_prefix) == 0) {
        const std::string rest = found.substr(home_prefix.size());
        if (rest.empty() || rest == "/" || home.empty()) return {};
        if (rest.front() != '/') return {};
        return with_separator(home) + rest.substr(1);
    }
    // Any other value counts only when absolute; a relative or missing value gives empty.
    return absolute(found) ? found : std::string();
}

std::string screenshot_folder(const PicturesEnvironment& environment) {
    std::string pictures;
    if (absolute(environment.xdg_pictures_dir)) {
        pictures = environment.xdg_pictures_dir;
    } else {
        // A relative XDG_CONFIG_HOME is ignored in favour of home/.config.
        const std::string config = absolute(environment.xdg_config_home)
                                       ? environment.xdg_config_home
                                       : with_separator(environment.home) + ".config";
        if (absolute(config))
            pictures = pictures_dir_in_user_dirs(
                file_text(with_separator(config) + "user-dirs.dirs"), environment.home);
    }
    // The home folder is the last resort; if that is empty or relative too, no folder is known.
    if (pictures.empty()) pictures = environment.home;
    if (!absolute(pictures)) return {};
    return with_separator(pictures) + "pelliard/";
}

} // namespace orv::frontend
