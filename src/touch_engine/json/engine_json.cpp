/*
 * Converts the tracker and classifier settings, the click model and the classifier's decisions to
 * JSON and back. Each writer has a matching `read` specialisation that looks the same keys up by
 * name, so a key has to be changed on both sides. Larger types nest the smaller ones: a classifier
 * configuration may hold a model, and a decision holds its scores and perhaps a side. Optional
 * values are left out when empty rather than written as a placeholder.
 */
#include "touch_engine/json/engine_json.hpp"

#include "touch_engine/json/reader.hpp"
#include "touch_engine/json/touch_json.hpp"

// Keys are written in ascending order, the order the settings document and
// the recordings use.

namespace clickvane {

namespace {

// Serves the number and text lists of the model, whose elements `writer.value` takes directly. An
// empty vector still writes an empty array, so the key is there for the reader.
template <typename T>
void writeArray(json::Writer& writer, const std::vector<T>& values) {
    writer.beginArray();
    for (const T& value : values)
        writer.value(value);
    writer.endArray();
}

}  // namespace

// All four keys are written whatever their values, because the reader asks for each of them and
// does not fall back on the defaults.
void writeJson(json::Writer& writer, const ContactTracker::Config& config) {
    writer.beginObject();
    writer.key("historyWindow");
    writer.value(config.historyWindow);
    writer.key("restMaxTravel");
    writer.value(config.restMaxTravel);
    writer.key("restMinDuration");
    writer.value(config.restMinDuration);
    writer.key("staleTimeout");
    writer.value(config.staleTimeout);
    writer.endObject();
}

void writeJson(json::Writer& writer, const ClickModel& model) {
    writer.beginObject();
    writer.key("bias");
    writer.value(model.bias);
    writer.key("featureNames");
    writeArray(writer, model.featureNames);
    writer.key("mean");
    writeArray(writer, model.mean);
    writer.key("scale");
    writeArray(writer, model.scale);
    writer.key("trainedOn");
    writer.value(model.trainedOn);
    writer.key("validation");
    writer.value(model.validation);
    writer.key("weights");
    writeArray(writer, model.weights);
    writer.endObject();
}

// Writes the dead zone only as its left and right values; the single `deadZone` key is understood
// when reading but not produced here.
void writeJson(json::Writer& writer, const ClickClassifier::Config& config) {
    writer.beginObject();
    writer.key("deadZoneLeft");
    writer.value(config.deadZoneLeft);
    writer.key("deadZoneRight");
    writer.value(config.deadZoneRight);
    writer.key("growthWeight");
    writer.value(config.growthWeight);
    writer.key("minMargin");
    writer.value(config.minMargin);
    // Without a model the key is missing altogether, and the reader then leaves `config.model`
    // empty. It stands before `modelThreshold` because a shorter key sorts ahead of a longer one
    // that starts with it.
    if (config.model) {
        writer.key("model");
        writeJson(writer, *config.model);
    }
    writer.key("modelThreshold");
    writer.value(config.modelThreshold);
    writer.key("pressWindow");
    writer.value(config.pressWindow);
    writer.key("recencyBonus");
    writer.value(config.recencyBonus);
    writer.key("recentTouchWindow");
    writer.value(config.recentTouchWindow);
    writer.key("restingPenalty");
    writer.value(config.restingPenalty);
    writer.key("splitX");
    writer.value(config.splitX);
    writer.key("useModel");
    writer.value(config.useModel);
    writer.endObject();
}

void writeJson(json::Writer& writer, const ClickClassifier::ContactScore& score) {
    writer.beginObject();
    writer.key("downFor");
    writer.value(score.downFor);
    writer.key("growth");
    writer.value(score.growth);
    writer.key("id");
    writer.value(score.id);
    writer.key("resting");
    writer.value(score.resting);
    writer.key("score");
    writer.value(score.score);
    writer.key("x");
    writer.value(score.x);
    writer.key("y");
    writer.value(score.y);
    writer.endObject();
}

// A decision may lack a presser, a probability or a side, and each is then omitted. The reason and
// the scores are always written, the scores as an empty array when there are none.
void writeJson(json::Writer& writer, const ClickClassifier::Decision& decision) {
    writer.beginObject();
    if (decision.presser) {
        writer.key("presser");
        writer.value(*decision.presser);
    }
    if (decision.probabilityRight) {
        writer.key("probabilityRight");
        writer.value(*decision.probabilityRight);
    }
    writer.key("reason");
    writer.value(decision.reason);
    writer.key("scores");
    writer.beginArray();
    // Scores are objects with a writer of their own, so `writeArray`, which hands elements to
    // `writer.value`, is not used here.
    for (const auto& score : decision.scores)
        writeJson(writer, score);
    writer.endArray();
    if (decision.side) {
        writer.key("side");
        writeJson(writer, *decision.side);
    }
    writer.endObject();
}

}  // namespace clickvane

namespace clickvane::json {

namespace {

// Reads the elements in order and converts each with `readElement`, which also gets `what`, so an
// error names the list an element belongs to. One bad element throws and the whole list is given
// up; no partial vector is returned.
template <typename T, typename ReadElement>
std::vector<T> readArray(Value value, std::string_view what, ReadElement readElement) {
    std::vector<T> values;
    for (auto element : asArray(value, what)) {
        Value item;
        // `get` returns an error code, where anything but zero means the element could not be
        // parsed.
        if (element.get(item)) throw DecodeError(std::string(what) + ": invalid JSON");
        values.push_back(readElement(item, what));
    }
    return values;
}

// The key doubles as the label in error messages.
std::vector<double> readDoubles(Object& object, std::string_view key) {
    return readArray<double>(field(object, key), key, asDouble);
}

}  // namespace

// Every setting is taken through `field`, unlike the classifier configuration, whose settings are
// read only if present.
template <>
ContactTracker::Config read<ContactTracker::Config>(Node node) {
    Object object = asObject(node.value, "tracker configuration");
    ContactTracker::Config config;
    config.historyWindow = asDouble(field(object, "historyWindow"), "historyWindow");
    config.restMaxTravel = asDouble(field(object, "restMaxTravel"), "restMaxTravel");
    config.restMinDuration = asDouble(field(object, "restMinDuration"), "restMinDuration");
    config.staleTimeout = asDouble(field(object, "staleTimeout"), "staleTimeout");
    return config;
}

template <>
ClickModel read<ClickModel>(Node node) {
    Object object = asObject(node.value, "model");
    ClickModel model;
    model.bias = asDouble(field(object, "bias"), "bias");
    // Each name is copied into a string of its own, so the model does not lean on the parsed text
    // after reading.
    model.featureNames = readArray<std::string>(
        field(object, "featureNames"), "featureNames",
        [](Value v, std::string_view what) { return std::string(asString(v, what)); });
    model.mean = readDoubles(object, "mean");
    model.scale = readDoubles(object, "scale");
    model.trainedOn = asInt64(field(object, "trainedOn"), "trainedOn");
    model.validation = std::string(asString(field(object, "validation"), "validation"));
    model.weights = readDoubles(object, "weights");
    return model;
}

// Starts from the defaults and replaces only what the document holds, so a document with just some
// of the keys still gives a complete configuration.
template <>
ClickClassifier::Config read<ClickClassifier::Config>(Node node) {
    Object object = asObject(node.value, "classifier configuration");
    ClickClassifier::Config config;
    readIfPresent(object, "splitX", config.splitX, asFloat);
    float legacyDeadZone = 0.04f;
    readIfPresent(object, "deadZone", legacyDeadZone, asFloat);
    // The single value has to reach both sides before the side keys are read, so that those win. A
    // document with `deadZone` 0.1 and `deadZoneRight` 0.06 gives 0.1 on the left and 0.06 on the
    // right; with none of the three keys both sides are 0.04.
    config.deadZoneLeft = config.deadZoneRight = legacyDeadZone;
    readIfPresent(object, "deadZoneLeft", config.deadZoneLeft, asFloat);
    readIfPresent(object, "deadZoneRight", config.deadZoneRight, asFloat);
    readIfPresent(object, "pressWindow", config.pressWindow, asDouble);
    readIfPresent(object, "growthWeight", config.growthWeight, asDouble);
    readIfPresent(object, "recentTouchWindow", config.recentTouchWindow, asDouble);
    readIfPresent(object, "recencyBonus", config.recencyBonus, asDouble);
    readIfPresent(object, "restingPenalty", config.restingPenalty, asDouble);
    readIfPresent(object, "minMargin", config.minMargin, asDouble);
    // The model as a whole is optional, but once present it goes through the full model reader,
    // which asks for each of its keys.
    if (auto value = presentField(object, "model")) config.model = read<ClickModel>(Node{*value});
    readIfPresent(object, "useModel", config.useModel, asBool);
    readIfPresent(object, "modelThreshold", config.modelThreshold, asDouble);
    return config;
}

// A score has no optional parts: all seven keys are asked for, just as the writer puts them out.
template <>
ClickClassifier::ContactScore read<ClickClassifier::ContactScore>(Node node) {
    Object object = asObject(node.value, "score");
    ClickClassifier::ContactScore score;
    score.downFor = asDouble(field(object, "downFor"), "downFor");
    score.growth = asDouble(field(object, "growth"), "growth");
    score.id = asInt32(field(object, "id"), "id");
    score.resting = asBool(field(object, "resting"), "resting");
    score.score = asDouble(field(object, "score"), "score");
    score.x = asFloat(field(object, "x"), "x");
    score.y = asFloat(field(object, "y"), "y");
    return score;
}

// Mirrors the writer: presser, probability and side stay empty when their keys are missing, while
// the reason and the scores are asked for.
template <>
ClickClassifier::Decision read<ClickClassifier::Decision>(Node node) {
    Object object = asObject(node.value, "decision");
    ClickClassifier::Decision decision;
    readIfPresent(object, "presser", decision.presser, asInt32);
    readIfPresent(object, "probabilityRight", decision.probabilityRight, asDouble);
    decision.reason = std::string(asString(field(object, "reason"), "reason"));
    // The label is ignored because the score reader brings its own labels for errors.
    decision.scores = readArray<ClickClassifier::ContactScore>(
        field(object, "scores"), "scores",
        [](Value v, std::string_view) { return read<ClickClassifier::ContactScore>(Node{v}); });
    if (auto value = presentField(object, "side")) decision.side = read<Side>(Node{*value});
    return decision;
}

// These explicit instantiations place the code of `fromJson` for the five types in this
// translation unit, where the `read` specialisations above are visible. A further type needs its
// own specialisation and a line here.
template ContactTracker::Config fromJson<ContactTracker::Config>(std::string_view);
template ClickModel fromJson<ClickModel>(std::string_view);
template ClickClassifier::Config fromJson<ClickClassifier::Config>(std::string_view);
template ClickClassifier::ContactScore fromJson<ClickClassifier::ContactScore>(std::string_view);
template ClickClassifier::Decision fromJson<ClickClassifier::Decision>(std::string_view);

}  // namespace clickvane::json
