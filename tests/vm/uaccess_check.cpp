#include "uaccess_check.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "app_process.hpp"
#include "check.hpp"
#include "evdev_node.hpp"

namespace vmtest {
namespace {

// What udev recorded for a device node in its database, once it has processed the node: the
// lines of one kind ("G:" tags, "E:" properties), each followed by a space.
std::optional<std::string> udevRecord(const std::string& devicePath, const std::string& kind) {
    struct stat st {};
    if (::stat(devicePath.c_str(), &st) != 0) return std::nullopt;
    const std::string db = "/run/udev/data/c" + std::to_string(major(st.st_rdev)) + ":" +
                           std::to_string(minor(st.st_rdev));
    for (int i = 0; i < 150; ++i) {
        std::ifstream in(db);
        if (in) {
            std::string tags, line;
            while (std::getline(in, line)) {
                if (line.rfind(kind, 0) == 0) tags += line.substr(kind.size()) + " ";
            }
            return tags;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

void expectTag(Check& check, const std::string& what, const std::optional<std::string>& node,
               bool tagged) {
    if (!node) {
        check.fail(what + ": no input node");
        return;
    }
    const auto tags = udevRecord(*node, "G:");
    if (!tags) {
        check.fail(what + ": udev never recorded " + *node);
        return;
    }
    const bool has = tags->find("uaccess ") != std::string::npos;
    if (has != tagged) {
        check.fail(what + ": expected " + (tagged ? "the uaccess tag" : "no uaccess tag") +
                   ", got tags: " + (tags->empty() ? "none" : *tags));
    }
}

}  // namespace

bool checkUaccess(Kind kind, const Program& program) {
    Check check("uaccess", kindName(kind));
    FakeMouse magic(kind, "aa:bb:cc:00:02:0" + kindName(kind));
    FakeMouse mouse(Kind::genericMouse, "aa:bb:cc:00:02:10");
    FakeMouse keyboard(Kind::genericKeyboard, "aa:bb:cc:00:02:11");
    expectTag(check, "the Magic Mouse", findNode(nodeId(kind)), true);
    expectTag(check, "/dev/uinput", std::string("/dev/uinput"), true);
    expectTag(check, "a plain mouse", findNode(nodeId(Kind::genericMouse)), false);
    expectTag(check, "a plain keyboard", findNode(nodeId(Kind::genericKeyboard)), false);

    AppProcess app(program.arguments("correct", kind));
    const auto output =
        app.waitFor("vm-app: ready", 10000) ? findNode(program.output(kind), 5000) : std::nullopt;
    if (check.expect("the program's virtual mouse", output.has_value())) {
        const auto properties = udevRecord(*output, "E:").value_or("");
        for (const char* property : {"ID_INPUT_MOUSE=1 ", "ID_BUS=bluetooth "}) {
            check.expect(std::string("the virtual mouse's udev properties: expected ") + property +
                             "in " + properties,
                         properties.find(property) != std::string::npos);
        }
    }
    return check.report();
}

}  // namespace vmtest
