// Where the simulator reads its font file and keeps its settings file and the
// machine's files.
//
// A portable run (the build tree, or a folder unpacked anywhere the user can write)
// keeps everything in the executable's folder: the font file lies beside the
// executable and that folder is writable. Any other run is an installed one: the font
// file comes from <prefix>/share/pelliard/ (the executable being <prefix>/bin/pelliard)
// or from beside the executable if it lies there, and "orvo.ini" and the machine's
// files go to the user's data folder, $XDG_DATA_HOME/pelliard/ or, without that
// variable, ~/.local/share/pelliard/. The first installed start creates that folder,
// copies the installed example programs into it and makes the folders they keep their
// files in.
#pragma once

#include <string>

namespace orv::frontend {

inline constexpr const char* FONT_FILE_NAME = "mrvsim.dat";
// Folders below the root that the example programs write into (the snake game keeps
// its high score in snake/); made with the examples on the first installed start.
inline constexpr const char* EXAMPLE_DATA_FOLDERS[] = {"snake"};

// The parts of the process environment the rule reads.
struct UserEnvironment {
    std::string xdg_data_home; // $XDG_DATA_HOME; empty when unset
    std::string home;          // $HOME, else the password database's home folder
};

UserEnvironment process_environment();

// $XDG_DATA_HOME/pelliard/ when that variable holds an absolute path (a relative one
// is ignored, as the XDG base directory rules ask), else $HOME/.local/share/pelliard/;
// empty when neither is known.
std::string user_data_folder(const UserEnvironment& environment);

enum class RunKind { Portable, Installed };

// Every folder ends with '/'.
struct DataFolders {
    RunKind kind = RunKind::Portable;
    std::string font_folder;     // holds mrvsim.dat
    std::string root_folder;     // holds orvo.ini; the machine's files stay below it
    std::string examples_folder; // installed example programs; empty when none
};

// The same folder for everything, as a portable run has it.
DataFolders portable_folders(const std::string& folder);

// Applies the rule above to the folder of the running executable.
DataFolders choose_data_folders(const std::string& executable_folder,
                                const UserEnvironment& environment);

// Makes sure root_folder exists. When it has to be created (the first start), its
// missing folders are made with mode 0700 and the contents of examples_folder are
// copied into root_folder/examples/; a copy that fails is passed over. False, with the
// reason in error, when root_folder is empty or cannot be made.
bool prepare_root_folder(const DataFolders& folders, std::string& error);

} // namespace orv::frontend
