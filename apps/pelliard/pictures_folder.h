// Where F12 puts its screenshots: "pelliard/" in the user's pictures folder. That
// folder is $XDG_PICTURES_DIR when the environment holds an absolute path, else the
// XDG_PICTURES_DIR line of the user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs, or
// ~/.config/user-dirs.dirs) that the desktop keeps, else the home folder.
#pragma once

#include <string>

namespace orv::frontend {

struct PicturesEnvironment {
    std::string xdg_pictures_dir; // $XDG_PICTURES_DIR; empty when unset
    std::string xdg_config_home;  // $XDG_CONFIG_HOME; empty when unset
    std::string home;             // $HOME, else the password database's home folder
};

PicturesEnvironment pictures_environment();

// The value of XDG_PICTURES_DIR in the text of a user-dirs file: "$HOME/..." with the
// home folder put in, or an absolute path; empty when the line is missing, names no
// folder or is "$HOME/" alone (the desktop's way of saying there is none).
std::string pictures_dir_in_user_dirs(const std::string& text, const std::string& home);

// The folder the rule above gives, ending with "pelliard/"; empty when nothing is known
// (no home folder either).
std::string screenshot_folder(const PicturesEnvironment& environment);

} // namespace orv::frontend
