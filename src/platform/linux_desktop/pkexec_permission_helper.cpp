#include "platform/linux_desktop/pkexec_permission_helper.hpp"

#include "platform/linux_desktop/spawn.hpp"

namespace clickvane {

std::optional<std::string> PkexecPermissionHelper::request() {
    return spawnDetached({launcher_, helper_.string()});
}

}  // namespace clickvane
