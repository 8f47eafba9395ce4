// Entries of the pack list: defaults and checks for one host file.
#include "lib/pack/pack_entry.h"

#include "lib/util/gbk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::pack {

// Matches ".orv" at the end in any letter case by lowering ASCII capitals in the tail: "Game.ORV"
// gives "ORVO". A path shorter than four bytes, or any other ending, gives "OrvoData".
std::string default_device_folder(std::string_view host_path) {
    static constexpr std::string_view extension = ".orv";
    if (host_path.size() >= extension.size()) {
        const std::string_view tail = host_path.substr(host_path.size() - extension.size());
        bool same = true;
        for (size_t i = 0; i < extension.size(); ++i) {
            char c = tail[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != extension[i]) same = false;
        }
        if (same) return "ORVO";
    }
    return "OrvoData";
}

// The text after the last '/': a path without one is returned whole, and a path ending in '/'
// gives "".
std::string host_file_name(std::string_view host_path) {
    const size_t slash = host_path.rfind('/');
    return std::string(slash == std::string_view::npos ? host_path : host_path.substr(slash + 1));
}

// Opens and fstats the file. A missing or unreadable file, or one that is not regular such as a
// folder, gives 0, the same as an empty file.
uint64_t host_file_length(const std::string& host_path) {
    const int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat info {};
    uint64_t length = 0;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        length = static_cast<uint64_t>(info.st_size);
    close(fd);
    return length;
}

// The entry is filled in whatever the outcome. Only the name is checked: first whether it converts
// to GBK, then whether its GBK byte count exceeds DEVICE_NAME_MAX. A length of 0 is not a problem
// here.
EntryCheck make_entry(const std::string& host_path) {
    EntryCheck check;
    check.entry.host_path = host_path;
    check.entry.length = host_file_length(host_path);
    check.entry.device_folder = default_device_folder(host_path);
    check.entry.file_name = host_file_name(host_path);
    const std::optional<std::string> device_name = util::utf8_to_gbk(check.entry.file_name);
    if (!device_name) {
        check.problem = EntryProblem::name_not_gbk;
    } else if (device_name->size() > DEVICE_NAME_MAX) {
        check.problem = EntryProblem::name_too_long;
    }
    return check;
}

// The pack builder's message, starting with the file name. It is empty for EntryProblem::none.
std::string entry_problem_message(const std::string& file_name, EntryProblem problem) {
    switch (problem) {
    case EntryProblem::name_too_long: return file_name + "文件名太长!";
    case EntryProblem::name_not_gbk: return file_name + "文件名含有文曲星不能使用的字符!";
    case EntryProblem::none: break;
    }
    return {};
}

// The English counterpart of entry_problem_message, naming the limit instead of the file. It is
// empty for EntryProblem::none.
std::string entry_problem_reason(EntryProblem problem) {
    switch (problem) {
    case EntryProblem::name_too_long:
        return "name longer than " + std::to_string(DEVICE_NAME_MAX) + " GBK bytes";
    case EntryProblem::name_not_gbk: return "name has a character without a GBK form";
    case EntryProblem::none: break;
    }
    return {};
}

} // namespace orv::pack
