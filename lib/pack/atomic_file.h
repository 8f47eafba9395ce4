// A file written beside its target and moved over it only when complete.
#pragma once

#include <string>

namespace orv::pack {

// Writes go to a fresh temporary file in the target's folder. commit() moves it
// over the target; without a commit the temporary file is removed and an
// existing target stays as it was.
class AtomicFile {
  public:
    explicit AtomicFile(std::string target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Each operation returns false and sets error() to the reason on failure.
    bool open();
    bool write(const void* data, size_t size);
    bool commit();
    void discard();

    const std::string& error() const { return error_; }

  private:
    bool fail();

    std::string target_;
    std::string temporary_;
    std::string error_;
    int fd_ = -1;
};

// The text of an errno value.
std::string error_text(int error_number);

} // namespace orv::pack
