#pragma once

// One multitouch event node, opened once and read by one thread of its own. A grab hides the
// node's events from every other descriptor, so this one reader serves both the touch frames and
// the event tap: for every SYN_REPORT it hands the touches to the frame callback first, then the
// frame's other events to the tap.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "multitouch_bridge/mt_api.hpp"
#include "platform/linux/frame_assembler.hpp"
#include "platform/linux/input_devices.hpp"

struct libevdev;

namespace clickvane {

class EvdevNode;

/// What a node's reader hands each frame's non-touch events to. Every call comes on the reader's
/// thread, one at a time, and never after detachTap returned: the sink does its per-frame work
/// right there, so a frame is read, decided and written on one thread.
class NodeSink {
  public:
    virtual ~NodeSink() = default;
    /// `grabbed`: the frame reached nobody else, so it is the sink's to deliver.
    virtual void onFrame(EvdevNode& node, const EvdevFrame& frame, bool grabbed) = 0;
    /// The grab asked for could not be taken (another program holds the mouse).
    virtual void onGrabFailed(EvdevNode& node) = 0;
    /// The node is gone or unreadable; its reader has ended.
    virtual void onLost(EvdevNode& node) = 0;

    /// When the sink wants `onDeadline` next, in CLOCK_MONOTONIC nanoseconds; none: not before
    /// its next frame. Asked before every wait of the reader.
    virtual std::optional<uint64_t> deadline() { return std::nullopt; }
    /// The deadline came; `now` is CLOCK_MONOTONIC nanoseconds.
    virtual void onDeadline(EvdevNode& node, uint64_t now) {
        (void)node;
        (void)now;
    }
};

class EvdevNode {
  public:
    /// What the multitouch functions report about the node.
    struct Description {
        InputDeviceInfo device;
        TouchAxes axes;
        int32_t familyID = 0;  // 0 when not a Magic Mouse
        bool isBuiltIn = false;
        uint64_t deviceID = 0;
        std::vector<unsigned> properties;  // INPUT_PROP_* it has
        bool isMagicMouse() const { return familyID != 0; }
    };

    /// Opens the node for reading; null when it cannot be read or is no multitouch node.
    static std::shared_ptr<EvdevNode> open(const InputDeviceInfo& device);
    ~EvdevNode();

    EvdevNode(const EvdevNode&) = delete;
    EvdevNode& operator=(const EvdevNode&) = delete;

    const Description& description() const { return description_; }
    /// The reader met the end of the node.
    bool isLost() const { return lost_.load(); }
    /// The last grab asked for failed because another program holds the node.
    bool isHeldElsewhere() const { return heldElsewhere_.load(); }

    /// Frames go to `callback` (null: nowhere) while started, with this node as the reference.
    void setFrameCallback(MTContactCallback callback) { frameCallback_.store(callback); }
    /// False when the node is lost.
    bool startFrames();
    void stopFrames();

    /// Hands every frame's events to `sink` (one at a time) until detachTap.
    void attachTap(NodeSink* sink);
    void detachTap(NodeSink* sink);
    /// Asks the reader to grab the node (at a moment when no button is held, so no release is
    /// lost to other readers) or to let it go. Returns at once.
    void requestGrab(bool grab);

  private:
    EvdevNode(Description description, int fd, libevdev* device, int wakeFd);

    void updateReader();  // under control_
    void readLoop();
    std::optional<uint64_t> sinkDeadline();
    /// Calls the sink when its deadline has come.
    void meetDeadline();
    bool readAvailable();
    void deliver(const EvdevFrame& frame);
    void applyGrabRequest();
    bool anyButtonHeld() const;
    void wake() const;

    const Description description_;
    const int fd_;
    libevdev* const device_;
    const int wakeFd_;  // an eventfd that interrupts the reader's poll
    FrameAssembler assembler_;

    std::atomic<MTContactCallback> frameCallback_{nullptr};
    std::atomic<bool> lost_{false};
    std::atomic<bool> heldElsewhere_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> grabWanted_{false};
    std::atomic<bool> framesActive_{false};
    // The reader thread's own.
    bool grabbed_ = false;
    uint64_t grabbedAt_ = 0;  // frames stamped before it went to everyone
    size_t lastTouchCount_ = 0;

    std::mutex control_;  // the thread and what keeps it running
    bool framesStarted_ = false;
    bool tapAttached_ = false;
    std::thread reader_;

    std::mutex sinkLock_;  // held while the sink is called, so detachTap waits for a call
    NodeSink* sink_ = nullptr;
};

/// The open nodes, shared by the multitouch functions and the tap so that each node has one
/// reader.
namespace NodeDirectory {

/// The open node for `device`, opening it unless it is open already; null when it cannot be read.
std::shared_ptr<EvdevNode> node(const InputDeviceInfo& device);

/// The open node of every multitouch device present now that can be read, in udev's order.
std::vector<std::shared_ptr<EvdevNode>> touchNodes();

/// The nodes open now; nothing is looked up or opened.
std::vector<std::shared_ptr<EvdevNode>> openNodes();

}  // namespace NodeDirectory

}  // namespace clickvane
