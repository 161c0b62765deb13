#pragma once

#include <QDBusConnection>
#include <memory>

#include "app/app_model.hpp"

/// The real Linux implementations of everything the model is handed, alive as
/// long as this object.
class LinuxServices {
  public:
    LinuxServices();
    ~LinuxServices();

    clickvane::AppServices services();

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
