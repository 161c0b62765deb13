#include "core/json/gesture_action_json.hpp"

#include <limits>

#include "touch_engine/json/reader.hpp"

namespace clickvane {

void writeJson(json::Writer& writer, const GestureAction& action) {
    using Case = GestureAction::Case;
    writer.beginObject();
    writer.key(caseName(action.actionCase()));
    writer.beginObject();
    if (action.actionCase() == Case::shortcut) {
        writer.key("keyCode");
        writer.value(int64_t{action.keyCode()});
        writer.key("modifiers");
        writer.value(action.modifiers());
    } else if (action.actionCase() == Case::open) {
        writer.key("_0");
        writer.value(action.target());
    }
    writer.endObject();
    writer.endObject();
}

}  // namespace clickvane

namespace clickvane::json {

namespace {

using Case = GestureAction::Case;
using Member = simdjson::simdjson_result<simdjson::ondemand::field>;

/// The case a member names; none for members that are not case names. The
/// raw key is compared, never unescaped: the object is read twice, and
/// unescaping takes room in the parser that only one pass is sized for.
std::optional<Case> memberCase(Member& member) {
    simdjson::ondemand::raw_json_string key;
    if (member.key().get(key)) throw DecodeError("gesture action: invalid JSON");
    for (auto actionCase = Case::none; actionCase <= Case::open;
         actionCase = static_cast<Case>(static_cast<int>(actionCase) + 1)) {
        if (key == caseName(actionCase)) return actionCase;
    }
    return std::nullopt;
}

uint16_t asKeyCode(Value value) {
    uint64_t number = asUInt64(value, "keyCode");
    if (number > std::numeric_limits<uint16_t>::max())
        throw DecodeError("keyCode: integer out of range");
    return static_cast<uint16_t>(number);
}

GestureAction readPayload(Case actionCase, Value payload) {
    Object object = asObject(payload, caseName(actionCase));
    switch (actionCase) {
        case Case::shortcut: {
            uint16_t keyCode = asKeyCode(field(object, "keyCode"));
            return GestureAction::shortcut(keyCode,
                                           asUInt64(field(object, "modifiers"), "modifiers"));
        }
        case Case::open:
            return GestureAction::open(std::string(asString(field(object, "_0"), "_0")));
        default:
            return GestureAction(actionCase);
    }
}

}  // namespace

// Members that are not case names are ignored; exactly one case name must be
// present. The count is taken first so that two cases fail as such even when
// one of them has a malformed payload.
template <>
GestureAction read<GestureAction>(Node node) {
    Object object = asObject(node.value, "gesture action");
    std::optional<Case> only;
    int cases = 0;
    for (Member member : object) {
        if (auto actionCase = memberCase(member)) {
            only = actionCase;
            ++cases;
        }
    }
    if (cases != 1) throw DecodeError(std::string(kInvalidCaseCount));
    if (object.reset().error()) throw DecodeError("gesture action: invalid JSON");
    for (Member member : object) {
        if (memberCase(member) != only) continue;
        Value payload;
        if (member.value().get(payload)) throw DecodeError("gesture action: invalid JSON");
        return readPayload(*only, payload);
    }
    throw DecodeError("gesture action: invalid JSON");
}

template GestureAction fromJson<GestureAction>(std::string_view);

}  // namespace clickvane::json
