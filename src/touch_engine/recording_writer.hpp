#pragma once

#include <filesystem>
#include <mutex>

#include "touch_engine/recording.hpp"

namespace clickvane {

/// Owns one recording file while it is being written. `write` and `close` may
/// be called from any thread.
class RecordingWriter {
  public:
    /// Creates the folder of `url` (with its parents) and a new, empty file,
    /// then writes the meta line. A recording is never overwritten: when `url`
    /// exists already (two recordings in the same second with the same label),
    /// the file gets the first free name with a counter before its extension,
    /// "…-right-2.jsonl", "…-right-3.jsonl" and so on; `url()` tells which.
    /// Throws `std::filesystem::filesystem_error` when the folder or the file
    /// cannot be created.
    RecordingWriter(const std::filesystem::path& url, const RecordingMeta& meta);
    ~RecordingWriter();

    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    /// Appends one line with a single unbuffered write. A line that cannot be
    /// encoded is dropped; file errors are not reported.
    void write(const RecordLine& line) noexcept;

    /// Closes the file; later writes are dropped. Errors are ignored.
    void close() noexcept;

    const std::filesystem::path& url() const { return url_; }

  private:
    std::mutex lock_;  // guards fd_: each line reaches the file whole, never after close
    int fd_ = -1;
    std::filesystem::path url_;
};

}  // namespace clickvane
