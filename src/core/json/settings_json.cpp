/*
 * Converts the settings to and from JSON text. Encoding walks the settings section by section,
 * with one writer for each, and hands the nested engine configurations to their own writers.
 * Decoding runs the other way: the text is checked as a whole, then each section is read behind a
 * guard that turns a decoding error into that section's defaults. Errors raised outside a section
 * travel up to the document's decode function, which answers with no settings at all.
 */
#include "core/json/settings_json.hpp"

#include "core/json/gesture_action_json.hpp"
#include "touch_engine/json/engine_json.hpp"
#include "touch_engine/json/gesture_scroll_json.hpp"
#include "touch_engine/json/reader.hpp"

// Keys are written in ascending order at every level, so that a re-encoded
// document is canonical.

namespace clickvane {

namespace {

// The key order is alphabetical and differs from the order of the struct's members, so a new
// member's key goes in at its alphabetical place, not at the end.
void writeJson(json::Writer& writer, const Settings::Click& click) {
    writer.beginObject();
    writer.key("classifier");
    writeJson(writer, click.classifier);
    writer.key("enabled");
    writer.value(click.enabled);
    writer.key("fallback");
    writeJson(writer, click.fallback);
    writer.key("swapButtons");
    writer.value(click.swapButtons);
    writer.key("tracker");
    writeJson(writer, click.tracker);
    writer.endObject();
}

void writeJson(json::Writer& writer, const Settings::Scroll& scroll) {
    writer.beginObject();
    writer.key("enabled");
    writer.value(scroll.enabled);
    writer.key("filter");
    writeJson(writer, scroll.filter);
    writer.endObject();
}

void writeJson(json::Writer& writer, const Settings::Gestures& gestures) {
    writer.beginObject();
    writer.key("actions");
    writer.beginObject();
    for (const auto& [swipe, action] :
         gestures.actions) {  // a std::map iterates in ascending order
        writer.key(swipe);
        writeJson(writer, action);
    }
    writer.endObject();
    writer.key("enabled");
    writer.value(gestures.enabled);
    writer.key("recognizer");
    writeJson(writer, gestures.recognizer);
    writer.endObject();
}

void writeJson(json::Writer& writer, const Settings::Battery& battery) {
    writer.beginObject();
    writer.key("criticalThreshold");
    writer.value(battery.criticalThreshold);
    writer.key("lowThreshold");
    writer.value(battery.lowThreshold);
    writer.key("showInMenuBar");
    writer.value(battery.showInMenuBar);
    writer.endObject();
}

}  // namespace

// Written as the case's text, which the matching read looks up again, so changing that text makes
// stored documents lose their click section.
void writeJson(json::Writer& writer, AmbiguousFallback fallback) {
    writer.value(rawValue(fallback));
}

void writeJson(json::Writer& writer, const Settings& settings) {
    writer.beginObject();
    writer.key("battery");
    writeJson(writer, settings.battery);
    writer.key("click");
    writeJson(writer, settings.click);
    writer.key("enabled");
    writer.value(settings.enabled);
    writer.key("gestures");
    writeJson(writer, settings.gestures);
    writer.key("scroll");
    writeJson(writer, settings.scroll);
    writer.endObject();
}

}  // namespace clickvane

namespace clickvane::json {

namespace {

// Inside "click", "scroll" and "gestures" every key is required.

Settings::Click readClick(Value value) {
    // Values collect in a local that is returned only after every key has been read. A throw on
    // the last key therefore discards the earlier ones too, and a half-read section never reaches
    // the settings.
    Object object = asObject(value, "click");
    Settings::Click click;
    click.enabled = asBool(field(object, "enabled"), "enabled");
    click.fallback = readField<AmbiguousFallback>(object, "fallback");
    click.swapButtons = asBool(field(object, "swapButtons"), "swapButtons");
    click.classifier = readField<ClickClassifier::Config>(object, "classifier");
    click.tracker = readField<ContactTracker::Config>(object, "tracker");
    return click;
}

Settings::Scroll readScroll(Value value) {
    Object object = asObject(value, "scroll");
    Settings::Scroll scroll;
    scroll.enabled = asBool(field(object, "enabled"), "enabled");
    scroll.filter = readField<ScrollFilter::Config>(object, "filter");
    return scroll;
}

// Starts from an empty map, not from the default actions, so an empty "actions" object means that
// no swipe does anything. One action that fails to decode throws out of the loop and costs the
// whole gestures section.
GestureActionMap readActions(Value value) {
    GestureActionMap actions;
    for (auto member : asObject(value, "actions")) {
        std::string_view name;
        if (member.unescaped_key().get(name)) throw DecodeError("actions: invalid JSON");
        std::string swipe(name);  // the key's text does not outlive the next read
        Value action;
        if (member.value().get(action)) throw DecodeError("actions: invalid JSON");
        // When a swipe appears twice in the document, the later action replaces the earlier one.
        actions.insert_or_assign(std::move(swipe), read<GestureAction>(Node{action}));
    }
    return actions;
}

Settings::Gestures readGestures(Value value) {
    Object object = asObject(value, "gestures");
    Settings::Gestures gestures;
    gestures.enabled = asBool(field(object, "enabled"), "enabled");
    gestures.recognizer = readField<GestureRecognizer::Config>(object, "recognizer");
    gestures.actions = readActions(field(object, "actions"));
    return gestures;
}

// Inside "battery" each key falls back to its own default when missing.
Settings::Battery readBattery(Value value) {
    Object object = asObject(value, "battery");
    Settings::Battery battery;
    // The members already hold their defaults here, and a missing key leaves its member untouched:
    // {"lowThreshold":20} gives 20, with the critical threshold still 5 and the menu bar item
    // still shown.
    readIfPresent(object, "showInMenuBar", battery.showInMenuBar, asBool);
    readIfPresent(object, "lowThreshold", battery.lowThreshold, asInt64);
    readIfPresent(object, "criticalThreshold", battery.criticalThreshold, asInt64);
    return battery;
}

/// A section that is missing, null or does not decode takes its defaults and
/// leaves the other sections alone.
template <typename Section>
Section readSection(Object& object, std::string_view key, Section (*readValue)(Value)) {
    // This lookup stands outside the try block, so an error thrown while finding the section fails
    // the whole document, whereas an error inside the section's value does not. A click object
    // without "tracker", for example, comes back as default click settings while scroll keeps what
    // was stored.
    auto value = presentField(object, key);
    if (!value) return Section{};
    try {
        return readValue(*value);
    } catch (const DecodeError&) {
        return Section{};
    }
}

}  // namespace

template <>
AmbiguousFallback read<AmbiguousFallback>(Node node) {
    // The match is case-sensitive, so "Left" throws. Within a settings document that error resets
    // the whole click section, not just the fallback.
    std::string_view raw = asString(node.value, "fallback");
    if (auto fallback = ambiguousFallback(raw)) return *fallback;
    throw DecodeError("fallback: unknown value \"" + std::string(raw) + "\"");
}

template <>
Settings read<Settings>(Node node) {
    Object object = asObject(node.value, "settings");
    Settings settings;
    // Read without the section guard: a missing key keeps the default true, but a decoding error
    // here leaves the function and no settings are returned.
    readIfPresent(object, "enabled", settings.enabled, asBool);
    settings.click = readSection(object, "click", readClick);
    settings.scroll = readSection(object, "scroll", readScroll);
    settings.gestures = readSection(object, "gestures", readGestures);
    settings.battery = readSection(object, "battery", readBattery);
    return settings;
}

}  // namespace clickvane::json

namespace clickvane::SettingsDocument {

// Only an encoding error becomes an empty result; other exceptions, such as a failed allocation,
// pass through to the caller.
std::optional<std::string> encode(const Settings& settings) {
    try {
        return json::toJson(settings);
    } catch (const json::EncodeError&) {
        return std::nullopt;
    }
}

std::optional<Settings> decode(std::string_view text) {
    // The whole text is checked before any of it is read: a section that
    // fails on its own may hide damage, and a text that is not JSON must fail
    // as a whole.
    simdjson::padded_string padded(json::withoutByteOrderMark(text));
    try {
        // On-demand values refer to the parser and the padded text, so both have to stay alive
        // until the callback has built the settings. The result holds its own copies of the swipe
        // names and can outlive them.
        simdjson::ondemand::parser parser;
        return json::decodeDocument(parser, padded, [](json::Value value) {
            return json::read<Settings>(json::Node{value});
        });
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

}  // namespace clickvane::SettingsDocument
