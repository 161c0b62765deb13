#include "support/read_all.hpp"

#include <unistd.h>

#include <cerrno>

namespace clickvane {

int readAll(int fd, std::string& out, std::size_t limit) {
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
