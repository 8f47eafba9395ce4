// The portable and installed data folders, and the first start's folder creation.
#include "apps/pelliard/data_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace orv::frontend {

namespace fs = std::filesystem;

namespace {

// Appends '/' unless the folder already ends with one; an empty folder becomes "/", so callers
// that must not yield the file system's root test for empty first.
std::string with_separator(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// An unset variable and one set to the empty string both give "", and the callers treat them
// alike.
std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The error_code overload makes a path that cannot be examined count as no file, instead of
// throwing.
bool is_file(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool is_folder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// Makes every missing folder of path, each with mode 0700.
bool make_folders(const fs::path& path, std::string& error) {
    // Builds the path one part at a time: "/a/b/" iterates "/", "a", "b" and a last empty part,
    // giving "/", "/a" and "/a/b" in turn.
    fs::path partial;
    for (const fs::path& part : path) {
        partial /= part;
        // The empty part from a trailing '/' and every folder that already exists are passed over.
        if (part.empty() || is_folder(partial.string())) continue;
        // EEXIST is passed over here; if the thing in the way is not a folder, the next mkdir
        // fails or the check below reports it.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create " + partial.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    // Catches a file, not a folder, standing at the end of the path.
    if (!is_folder(path.string())) {
        error = path.string() + " is not a folder";
        return false;
    }
    return true;
}

} // namespace

UserEnvironment process_environment() {
    UserEnvironment environment;
    environment.xdg_data_home = environment_value("XDG_DATA_HOME");
    environment.home = environment_value("HOME");
    // Without $HOME, the password database entry of the real user id gives the home folder.
    if (environment.home.empty()) {
        if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
            environment.home = entry->pw_dir;
    }
    return environment;
}

std::string user_data_folder(const UserEnvironment& environment) {
    // Only an absolute $XDG_DATA_HOME counts; a relative one falls through to $HOME.
    if (!environment.xdg_data_home.empty() && environment.xdg_data_home.front() == '/')
        return with_separator(environment.xdg_data_home) + "pelliard/";
    if (!environment.home.empty())
        return with_separator(environment.home) + ".local/share/pelliard/";
    // Empty means no data folder; prepare_root_folder reports it as an error.
    return {};
}

DataFolders portable_folders(const std::string& folder) {
    DataFolders folders;
    folders.kind = RunKind::Portable;
    folders.font_folder = with_separator(folder);
    folders.root_folder = folders.font_folder;
    return folders;
}

DataFolders choose_data_folders(const std::string& executable_folder,
                                const UserEnvironment& environment) {
    const std::string own = with_separator(executable_folder);
    const bool font_beside = is_file(own + FONT_FILE_NAME);
    // Portable only when the font lies beside the executable and access() finds that folder
    // writable for the real user.
    if (font_beside && ::access(own.c_str(), W_OK) == 0) return portable_folders(own);

    // <prefix>/bin/ -> <prefix>/share/pelliard/
    const fs::path prefix = fs::path(own).parent_path().parent_path();
    const std::string shared = with_separator((prefix / "share" / "pelliard").string());

    DataFolders folders;
    folders.kind = RunKind::Installed;
    // A font beside an unwritable executable folder is still used, in an installed run.
    folders.font_folder = font_beside ? own : shared;
    folders.root_folder = user_data_folder(environment);
    if (is_folder(shared + "examples")) folders.examples_folder = shared + "examples/";
    return folders;
}

bool prepare_root_folder(const DataFolders& folders, std::string& error) {
    if (folders.root_folder.empty()) {
        error = "no data folder: neither XDG_DATA_HOME nor HOME is set";
        return false;
    }
    // An existing root folder is left as it is: the examples are copied only when the folder is
    // first made.
    if (is_folder(folders.root_folder)) return true;
    // root_folder ends with '/', so its parent_path is the root folder itself:
    // "/h/.local/share/pelliard/" makes "/h/.local/share/pelliard".
    if (!make_folders(fs::path(folders.root_folder).parent_path(), error)) return false;

    if (!folders.examples_folder.empty() && is_folder(folders.examples_folder)) {
        std::error_code ignored;
        // skip_existing keeps any file already there, and errors go to ignored, so a failed copy
        // does not stop the start.
        fs::copy(folders.examples_folder, fs::path(folders.root_folder) / "examples",
                 fs::copy_options::recursive | fs::copy_options::skip_existing, ignored);
        // Programs cannot make folders, so the folders the bundled programs keep their
        // files in are made here.
        for (const char* folder : EXAMPLE_DATA_FOLDERS)
            fs::create_directory(fs::path(folders.root_folder) / folder, ignored);
    }
    return true;
}

} // namespace orv::frontend
