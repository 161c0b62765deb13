#include "support/read_all.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace clickvane {

int readAll(int fd, std::string& out, std::size_t limit) {
    // A regular file that already says it is too large is refused at once;
    // what other files (pipes, devices) hold is only known by reading.
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uintmax_t>(status.st_size) > limit) {
        return EFBIG;
    }
    const std::size_t start = out.size();
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0) return 0;
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (static_cast<std::size_t>(count) > limit - (out.size() - start)) {
            out.resize(start);
            return EFBIG;
        }
        out.append(buffer, static_cast<std::size_t>(count));
    }
}

}  // namespace clickvane
