#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#include <sys/types.h>

#include "touch_engine/recording.hpp"

namespace clickvane {

/// Owns one recording file while it is being written. `write` and `close` may
/// be called from any thread.
class RecordingWriter {
  public:
    /// Creates the folder of `url` (with its parents, each one made private to
    /// the user) and a new, empty file only the user can read, then writes the
    /// meta line. A recording is never overwritten: when `url`
    /// exists already (two recordings in the same second with the same label),
    /// the file gets the first free name with a counter before its extension,
    /// "…-right-2.jsonl", "…-right-3.jsonl" and so on; `url()` tells which.
    /// Throws `std::filesystem::filesystem_error` when the folder or the file
    /// cannot be created or the meta line cannot be written (the file is then
    /// removed).
    RecordingWriter(const std::filesystem::path& url, const RecordingMeta& meta);
    ~RecordingWriter();

    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    /// Appends one line with a single unbuffered write. A line that cannot be
    /// encoded is dropped. A failed write (a full disk) would leave a torn line
    /// for the next ones to follow: the file is cut back to its last whole line
    /// and closed, `failure()` says why, and false is returned; so are later
    /// writes.
    bool write(const RecordLine& line) noexcept;

    /// Closes the file; later writes are dropped. Errors are ignored.
    void close() noexcept;

    const std::filesystem::path& url() const { return url_; }

    /// Why writing stopped; empty while it has not.
    std::string failure() const;

  private:
    void stopLocked(int error) noexcept;

    // Guards what follows: each line reaches the file whole, never after close.
    mutable std::mutex lock_;
    int fd_ = -1;
    off_t whole_ = 0;  // bytes of whole lines written
    int lastError_ = 0;
    std::string failure_;
    std::filesystem::path url_;
};

}  // namespace clickvane
