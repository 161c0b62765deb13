#pragma once

#include <QDBusConnection>
#include <memory>
#include <string>
#include <vector>

#include "app/app_model.hpp"

/// The real Linux implementations of everything the model is handed, alive as
/// long as this object. The demo puts a stand-in mouse and tap in place of the
/// device parts.
class LinuxServices {
  public:
    enum class Devices { real, demo };

    explicit LinuxServices(Devices devices);
    ~LinuxServices();

    clickvane::AppServices services();
    /// What the log should say about where the user's files are kept.
    const std::vector<std::string>& notes() const;

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
