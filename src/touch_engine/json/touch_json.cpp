/*
 * Converts touch frames and their parts to JSON and back. Writing nests from the frame down: it
 * emits its contacts as an array, each through its own overload, into one shared Writer. Reading
 * mirrors this and asks for members in the order they were written, turning names and numbers back
 * into enum cases and throwing DecodeError when none matches. The contact reader is shared by the
 * frame reader and the standalone contact read.
 */
#include "touch_engine/json/touch_json.hpp"

#include <vector>

#include "touch_engine/json/reader.hpp"

// Keys are written in ascending order: recordings need sorted keys, and the
// reader finds them fastest in the order they were written.

namespace clickvane {

void writeJson(json::Writer& writer, Side side) {
    writer.value(rawValue(side));
}

void writeJson(json::Writer& writer, const SurfaceSize& surface) {
    writer.beginObject();
    writer.key("height");
    writer.value(surface.height);
    writer.key("width");
    writer.value(surface.width);
    writer.endObject();
}

// A NaN or infinite field makes the Writer throw EncodeError with the object half written, so its
// buffer has to be cleared before reuse, as encodeLine does before each line.
void writeJson(json::Writer& writer, const Contact& contact) {
    writer.beginObject();
    writer.key("angle");
    writer.value(contact.angle);
    writer.key("id");
    writer.value(contact.id);
    writer.key("majorAxis");
    writer.value(contact.majorAxis);
    writer.key("minorAxis");
    writer.value(contact.minorAxis);
    writer.key("phase");
    // Written as the enum's number, unlike a side, which is written as text; readContact expects
    // an integer here.
    writer.value(rawValue(contact.phase));
    writer.key("size");
    writer.value(contact.size);
    writer.key("vx");
    writer.value(contact.vx);
    writer.key("vy");
    writer.value(contact.vy);
    writer.key("x");
    writer.value(contact.x);
    writer.key("y");
    writer.value(contact.y);
    writer.endObject();
}

void writeJson(json::Writer& writer, const TouchFrame& frame) {
    writer.beginObject();
    writer.key("contacts");
    writer.beginArray();
    for (const Contact& contact : frame.contacts)
        writeJson(writer, contact);
    writer.endArray();
    writer.key("frame");
    writer.value(frame.frame);
    writer.key("timestamp");
    writer.value(frame.timestamp);
    writer.endObject();
}

}  // namespace clickvane

namespace clickvane::json {

template <>
Side read<Side>(Node node) {
    auto text = asString(node.value, "side");
    auto parsed = side(text);
    if (!parsed) throw DecodeError("side: no case named \"" + std::string(text) + "\"");
    return *parsed;
}

template <>
SurfaceSize read<SurfaceSize>(Node node) {
    Object object = asObject(node.value, "surface");
    SurfaceSize surface;
    surface.height = asDouble(field(object, "height"), "height");
    surface.width = asDouble(field(object, "width"), "width");
    return surface;
}

namespace {

// Inline, so that a frame's contacts are read with no call for each.
[[gnu::always_inline]] inline Contact readContact(Value value) {
    Object object = asObject(value, "contact");
    Contact contact;
    contact.angle = asFloat(field(object, "angle"), "angle");
    contact.id = asInt32(field(object, "id"), "id");
    contact.majorAxis = asFloat(field(object, "majorAxis"), "majorAxis");
    contact.minorAxis = asFloat(field(object, "minorAxis"), "minorAxis");
    int32_t raw = asInt32(field(object, "phase"), "phase");
    // Looked up rather than cast, so a number outside the enum is refused instead of becoming a
    // phase that no case covers.
    auto phase = touchPhase(raw);
    if (!phase) throw DecodeError("phase: no case with raw value " + std::to_string(raw));
    contact.phase = *phase;
    contact.size = asFloat(field(object, "size"), "size");
    contact.vx = asFloat(field(object, "vx"), "vx");
    contact.vy = asFloat(field(object, "vy"), "vy");
    contact.x = asFloat(field(object, "x"), "x");
    contact.y = asFloat(field(object, "y"), "y");
    return contact;
}

}  // namespace

template <>
Contact read<Contact>(Node node) {
    return readContact(node.value);
}

template <>
TouchFrame read<TouchFrame>(Node node) {
    Object object = asObject(node.value, "frame");
    TouchFrame frame;
    // Gathered in a buffer kept between frames, so that the frame's own vector
    // is allocated once, at its size.
    thread_local std::vector<Contact> contacts;
    // Also drops contacts left over when an earlier frame on this thread threw partway; the
    // capacity stays for reuse.
    contacts.clear();
    for (auto element : asArray(field(object, "contacts"), "contacts")) {
        // Tested before the element is read, so a frame with exactly the maximum of 64 passes and
        // the 65th element throws.
        if (contacts.size() == kMaxContactsPerFrame) {
            throw DecodeError("contacts: more than " + std::to_string(kMaxContactsPerFrame) +
                              " in one frame");
        }
        Value value;
        // simdjson reports a failure here as an error code; it becomes a DecodeError because line
        // parsing catches only that type when it decides whether to drop, salvage or report a
        // line.
        if (element.get(value)) throw DecodeError("contacts: invalid JSON");
        // Read out in full before the loop advances: On-Demand parses as it iterates, so an
        // element can't be kept for later.
        contacts.push_back(readContact(value));
    }
    frame.contacts.assign(contacts.begin(), contacts.end());
    frame.frame = asInt32(field(object, "frame"), "frame");
    frame.timestamp = asDouble(field(object, "timestamp"), "timestamp");
    return frame;
}

// Explicit instantiations give code that sees only the declaration of fromJson something to link
// against.
template Side fromJson<Side>(std::string_view);
template SurfaceSize fromJson<SurfaceSize>(std::string_view);
template Contact fromJson<Contact>(std::string_view);
template TouchFrame fromJson<TouchFrame>(std::string_view);

}  // namespace clickvane::json
