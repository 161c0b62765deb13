/*
 * Reads a file whole through a raw descriptor, with every failure giving an empty string.
 */
#include "platform/linux_desktop/read_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "support/read_all.hpp"

namespace clickvane {

std::string readFile(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string content;
    // Part of a file is never returned.
    if (readAll(fd, content) != 0) content.clear();
    ::close(fd);
    return content;
}

}  // namespace clickvane
