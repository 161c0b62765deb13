#include "touch_engine/recording_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "support/private_folder.hpp"

namespace clickvane {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

/// "name.jsonl" with counter 2 is "name-2.jsonl".
fs::path numbered(const fs::path& url, int counter) {
    if (counter == 1) return url;
    fs::path path = url;
    path.replace_filename(url.stem().string() + "-" + std::to_string(counter) +
                          url.extension().string());
    return path;
}

/// Creates the first free one of `url`, `url` numbered 2, 3, ... and returns
/// its descriptor. O_EXCL makes taking a name atomic, so two writers never
/// share (or truncate) one file.
int createFresh(fs::path& url) {
    for (int counter = 1;; ++counter) {
        fs::path candidate = numbered(url, counter);
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            url = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST) fail("cannot create recording", candidate, errno);
    }
}

}  // namespace

RecordingWriter::RecordingWriter(const fs::path& url, const RecordingMeta& meta) : url_(url) {
    if (url_.has_parent_path()) {
        if (const int error = makeFolders(url_.parent_path()); error != 0)
            fail("cannot create recordings folder", url_.parent_path(), error);
    }
    fd_ = createFresh(url_);
    if (!write(RecordLine(meta))) {
        ::unlink(url_.c_str());
        fail("cannot write recording", url_, lastError_);
    }
}

RecordingWriter::~RecordingWriter() {
    close();
}

bool RecordingWriter::write(const RecordLine& line) noexcept {
    std::string bytes;
    try {
        bytes = Recording::encodeLine(line);
    } catch (...) {
        return true;  // unencodable (a non-finite number): the line is left out
    }
    std::lock_guard guard(lock_);
    if (fd_ < 0) return false;
    // One write; the loop only finishes a write the kernel cut short.
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd_, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            stopLocked(written < 0 ? errno : ENOSPC);
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    whole_ += static_cast<off_t>(bytes.size());
    return true;
}

void RecordingWriter::stopLocked(int error) noexcept {
    // What part of the line did reach the file is cut off again, so the
    // recording ends with its last whole line.
    [[maybe_unused]] const int ignored = ::ftruncate(fd_, whole_);
    ::close(fd_);
    fd_ = -1;
    lastError_ = error;
    failure_ = "cannot write " + url_.filename().string() + ": " + std::strerror(error);
}

std::string RecordingWriter::failure() const {
    std::lock_guard guard(lock_);
    return failure_;
}

void RecordingWriter::close() noexcept {
    std::lock_guard guard(lock_);
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

}  // namespace clickvane
