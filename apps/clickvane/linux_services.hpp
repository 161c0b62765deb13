#pragma once

#include <QDBusConnection>
#include <memory>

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

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
