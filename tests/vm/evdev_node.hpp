#pragma once

// Reads an input node the way an application does: whole frames, each ended by SYN_REPORT.

#include <linux/input.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vmtest {

struct Event {
    uint16_t type = 0;
    uint16_t code = 0;
    int32_t value = 0;
    uint64_t time = 0;  // kernel timestamp, monotonic nanoseconds

    bool operator==(const Event& o) const {
        return type == o.type && code == o.code && value == o.value;
    }
};

/// "BTN_RIGHT", "REL_WHEEL", ...
std::string codeName(uint16_t type, uint16_t code);
/// "BTN_RIGHT=1", "REL_X=-3", ...
std::string describe(const Event& event);
std::string describe(const std::vector<Event>& events);

/// What tells input nodes apart: a virtual mouse keeps the real one's name.
struct NodeId {
    std::string name;
    std::string phys;
};

/// The /dev/input/eventN path of the node `id`, waiting up to `timeoutMs` for it.
std::optional<std::string> findNode(const NodeId& id, int timeoutMs = 3000);
/// Every input node other than `except` on which a mouse button is held now.
std::vector<std::string> nodesHoldingButtons(const std::string& except);

class EvdevNode {
  public:
    explicit EvdevNode(const std::string& path);
    ~EvdevNode();
    EvdevNode(const EvdevNode&) = delete;
    EvdevNode& operator=(const EvdevNode&) = delete;

    const std::string& path() const { return path_; }
    /// Every event read until `quietMs` pass without one (SYN_REPORT markers dropped). The first
    /// event is awaited up to `firstMs`, for callers that know events are on their way and must
    /// not mistake an emulated machine's slow moment for silence.
    std::vector<Event> drain(int quietMs = 150, int firstMs = 0);
    /// The first event that satisfies `wanted`, skipping others; none after `timeoutMs`.
    std::optional<Event> until(const std::function<bool(const Event&)>& wanted, int timeoutMs);
    /// Whether the node is gone (reads fail with ENODEV); skips pending events.
    bool gone();
    bool grab();
    /// Buttons currently down on the node (EVIOCGKEY).
    std::vector<int> heldButtons();

  private:
    std::optional<Event> next(int timeoutMs);

    std::string path_;
    int fd_ = -1;
    bool gone_ = false;
};

}  // namespace vmtest
