#pragma once

// The user's preferences as one file per key in a folder of their own
// ("settings.v2" is `<folder>/settings.v2.json`).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/preferences_store.hpp"
#include "support/atomic_file.hpp"

namespace clickvane {

/// `<xdgConfigHome>/Clickvane`, else `<home>/.config/Clickvane`; relative or
/// empty values are ignored, as the base-directory convention asks. None when
/// neither is usable. Either argument may be null.
std::optional<std::filesystem::path> preferencesFolder(const char* xdgConfigHome, const char* home);

/// The folder for this process, from `$XDG_CONFIG_HOME` and `$HOME` (or the
/// account's home directory when `$HOME` is unusable).
std::optional<std::filesystem::path> defaultPreferencesFolder();

/// Keys are plain names: not empty, without '/' or NUL, not starting with '.'
/// (so no key can leave the folder or name a temporary file), and short enough
/// that the entry's temporary file still has a valid name. Every operation
/// throws std::invalid_argument for any other key.
class FilePreferencesStore final : public PreferencesStore {
  public:
    /// 255 bytes of file name, less ".json" and the temporary file's additions.
    static constexpr std::size_t kMaxKeyLength = 255 - 5 - kTemporaryNameOverhead;
    /// An entry larger than this reads as no entry: no preference is nearly
    /// this large, and reading must not exhaust memory on a damaged file.
    static constexpr std::size_t kMaxEntryBytes = 16 << 20;

    /// The folder is created (mode 0700, with its parents) on the first write.
    explicit FilePreferencesStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& folder() const { return folder_; }

    /// A missing, unreadable or non-regular file reads as no entry.
    std::optional<std::string> data(std::string_view key) const override;
    /// Atomic: the bytes go to a temporary file in the folder, reach the disk,
    /// and then replace the entry by renaming, so a crash or a failed write
    /// leaves the earlier entry whole.
    bool setData(std::string_view key, std::string_view bytes) override;
    void remove(std::string_view key) override;

  private:
    std::filesystem::path fileFor(std::string_view key) const;

    std::filesystem::path folder_;
};

}  // namespace clickvane
