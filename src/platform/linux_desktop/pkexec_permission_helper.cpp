#include "platform/linux_desktop/pkexec_permission_helper.hpp"

#include "platform/linux/spawn.hpp"

namespace clickvane {

std::optional<std::string> PkexecPermissionHelper::request() {
    Spawned spawned = spawnDetached({launcher_, helper_.string()});
    if (!spawned.pid) return spawned.error;
    return std::nullopt;
}

}  // namespace clickvane
