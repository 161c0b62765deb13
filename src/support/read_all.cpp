#include "support/read_all.hpp"

#include <unistd.h>

#include <cerrno>

namespace clickvane {

int readAll(int fd, std::string& out) {
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0) return 0;
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        out.append(buffer, static_cast<size_t>(count));
    }
}

}  // namespace clickvane
