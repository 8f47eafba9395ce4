// From machine file names to host paths: the separators, the GBK text of the names,
// the confinement of every name to the root folder, and opening names below it
// without passing any symbolic link.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lib/util/gbk.h"

namespace orv {

struct FileState;
struct Machine;

// Longest machine name accepted, in bytes, without its terminator.
inline constexpr std::size_t MACHINE_NAME_MAX = 259;
// A joined host path must be shorter than this, terminator included.
inline constexpr std::size_t HOST_PATH_MAX = 260;
// A normalised host path must fit in this many bytes, terminator included.
inline constexpr std::size_t NORMALISED_PATH_MAX = 250;

// The zero-terminated string at address (wrapping past 0xFFFF), or nullopt when no
// terminator comes within max_length + 1 bytes.
std::optional<std::string> read_machine_string(const Machine& m, uint16_t address,
                                               std::size_t max_length);

// GBK text to UTF-8 and back; nullopt when the text cannot be converted.
using util::gbk_to_utf8;
using util::utf8_to_gbk;

enum class PathKind {
    File,   // a name that ends with a separator is refused
    Folder, // the result ends with '/'
};

// Maps a machine name (GBK, "\" or "/" separators, absolute when it begins with a
// separator, else relative to the current folder) to a host path below the root
// folder, with "." and ".." resolved and empty components folded. Refuses (nullopt)
// a name that leads outside the root folder or cannot be converted, one longer than
// MACHINE_NAME_MAX, a joined path of HOST_PATH_MAX bytes or more and a normalised
// path that does not fit in NORMALISED_PATH_MAX bytes.
std::optional<std::string> ResolveMachinePath(const FileState& files, std::string_view name,
                                              PathKind kind);

// Whether path names something below a folder with nothing that could lead out of it
// or elsewhere: not empty, not absolute, no NUL, and no component empty, "." or "..".
bool is_plain_relative_path(std::string_view path);

// How open_beneath resolves a path: with the kernel's openat2 where the kernel has
// it (and the walk where it does not), or always with the walk of one component at
// a time.
enum class BeneathResolver { Kernel, Walk };

// Opens relative_path below the folder `folder` (an absolute host path): its
// components are separated by '/', none is empty, "." or "..", and an empty
// relative_path is the folder itself. No symbolic link is followed on the way or at
// the end, whether it points out of the folder or not: a machine name reaches only
// what lies really below the root. A link that stays inside is refused too, so that
// both resolvers agree (the walk cannot tell where a link leads without following
// it) and a link cannot be retargeted outside between a check and its use.
// flags and mode are those of open(2); O_CLOEXEC and O_NOFOLLOW are added. Returns
// the descriptor, or -1 with errno set.
int open_beneath(const std::string& folder, std::string_view relative_path, int flags,
                 unsigned mode, BeneathResolver resolver = BeneathResolver::Kernel);

// Opens a host path that ResolveMachinePath gave, below the root folder, with
// open_beneath. Returns the descriptor, or -1 with errno set.
int open_machine_path(const FileState& files, const std::string& host_path, int flags,
                      unsigned mode);

// The last component of a host path after "." and ".." are resolved; empty when the
// path is not absolute or has no component left.
std::string last_path_component(std::string_view host_path);

} // namespace orv
