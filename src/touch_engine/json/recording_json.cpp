#include "touch_engine/json/recording_json.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "support/private_folder.hpp"
#include "support/read_all.hpp"

#include "touch_engine/json/reader.hpp"
#include "touch_engine/json/touch_json.hpp"

// Keys are written in ascending order at every level, as recordings require.

namespace clickvane {

void writeJson(json::Writer& writer, const RecordingMeta& meta) {
    writer.beginObject();
    writer.key("created");
    writer.value(Recording::formatDate(meta.created));
    writer.key("familyID");
    writer.value(meta.familyID);
    writer.key("note");
    writer.value(meta.note);
    writer.key("surface");
    writeJson(writer, meta.surface);
    writer.endObject();
}

void writeJson(json::Writer& writer, const ClickRecord& click) {
    writer.beginObject();
    if (click.appliedSide) {
        writer.key("appliedSide");
        writeJson(writer, *click.appliedSide);
    }
    if (click.label) {
        writer.key("label");
        writeJson(writer, *click.label);
    }
    writer.key("systemSide");
    writeJson(writer, click.systemSide);
    writer.key("t");
    writer.value(click.t);
    writer.endObject();
}

void writeJson(json::Writer& writer, const RecordLine& line) {
    writer.beginObject();
    if (line.click) {
        writer.key("click");
        writeJson(writer, *line.click);
    }
    if (line.frame) {
        writer.key("frame");
        writeJson(writer, *line.frame);
    }
    if (line.meta) {
        writer.key("meta");
        writeJson(writer, *line.meta);
    }
    writer.endObject();
}

}  // namespace clickvane

namespace clickvane::json {

namespace {

/// An optional member; a null value reads as absent too.
template <typename T>
std::optional<T> readOptional(Object& object, std::string_view key) {
    auto value = presentField(object, key);
    if (!value) return std::nullopt;
    return read<T>(Node{*value});
}

}  // namespace

template <>
RecordingMeta read<RecordingMeta>(Node node) {
    Object object = asObject(node.value, "meta");
    RecordingMeta meta;
    std::string_view created = asString(field(object, "created"), "created");
    auto date = Recording::parseDate(created);
    if (!date) throw DecodeError("created: not a UTC date-time: \"" + std::string(created) + "\"");
    meta.created = *date;
    meta.familyID = asInt32(field(object, "familyID"), "familyID");
    meta.note = asString(field(object, "note"), "note");
    meta.surface = readField<SurfaceSize>(object, "surface");
    return meta;
}

template <>
ClickRecord read<ClickRecord>(Node node) {
    Object object = asObject(node.value, "click");
    ClickRecord click;
    click.appliedSide = readOptional<Side>(object, "appliedSide");
    click.label = readOptional<Side>(object, "label");
    click.systemSide = readField<Side>(object, "systemSide");
    click.t = asDouble(field(object, "t"), "t");
    return click;
}

// One pass over the members: every member is optional and unknown ones are
// skipped, so looking each key up would scan a frame line several times.
template <>
RecordLine read<RecordLine>(Node node) {
    Object object = asObject(node.value, "line");
    RecordLine line;
    for (auto member : object) {
        simdjson::ondemand::field field;
        check(std::move(member).get(field));
        auto key = field.key();
        if (key == "frame") {
            line.frame = read<TouchFrame>(Node{field.value()});
        } else if (key == "click") {
            line.click = read<ClickRecord>(Node{field.value()});
        } else if (key == "meta") {
            line.meta = read<RecordingMeta>(Node{field.value()});
        }
    }
    return line;
}

template RecordingMeta fromJson<RecordingMeta>(std::string_view);
template ClickRecord fromJson<ClickRecord>(std::string_view);

namespace {

RecordLine decodeLine(simdjson::ondemand::parser& parser, simdjson::padded_string_view text) {
    return decodeDocument(parser, text, [](Value root) { return read<RecordLine>(Node{root}); });
}

/// Where the next line begins in `piece` when it may be a line cut short by a
/// failed write and followed, with no LF between, by the next whole line (as
/// older writers left them on a full disk): at the first member a written line
/// can start with.
std::optional<size_t> nextLineIn(std::string_view piece) {
    size_t start = piece.npos;
    for (std::string_view member : {R"({"click":)", R"({"frame":)", R"({"meta":)"}) {
        start = std::min(start, piece.find(member, 1));
    }
    if (start == piece.npos) return std::nullopt;
    return start;
}

size_t lineCount(std::string_view text) {
    size_t count = 1;
    const char* const end = text.data() + text.size();
    for (const char* at = text.data();
         (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at))));
         ++at) {
        ++count;
    }
    return count;
}

bool onlySpaces(std::string_view piece) {
    return piece.find_first_not_of(' ') == std::string_view::npos;
}

/// Parses the lines of `text`, of which `readable` bytes may be read (simdjson
/// reads up to SIMDJSON_PADDING bytes past the end of what it parses). Every
/// line but those near the end is parsed in place.
Session parseLines(std::string_view text, size_t readable) {
    const std::string_view unmarked = withoutByteOrderMark(text);
    readable -= text.size() - unmarked.size();
    text = unmarked;
    simdjson::ondemand::parser parser;
    simdjson::padded_string tailCopy;
    auto decode = [&](std::string_view piece) {
        size_t readableFromPiece = readable - static_cast<size_t>(piece.data() - text.data());
        if (readableFromPiece >= piece.size() + simdjson::SIMDJSON_PADDING) {
            return decodeLine(parser, simdjson::padded_string_view(piece.data(), piece.size(),
                                                                   readableFromPiece));
        }
        tailCopy = simdjson::padded_string(piece);
        return decodeLine(parser, tailCopy);
    };

    auto decodes = [&](std::string_view piece) {
        try {
            decode(piece);
            return true;
        } catch (const DecodeError&) {
            return false;
        }
    };

    // Reserved up front: growing the vector moves every line read so far into
    // fresh memory, which costs more than reading them. The lines are counted
    // and the bytes bound them too, so that a file of empty lines cannot ask
    // for far more memory than it holds.
    Session session;
    session.reserve(std::min(lineCount(text), 2 * text.size() / sizeof(RecordLine)));
    size_t lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = std::min(text.find('\n', start), text.size());
        std::string_view piece = text.substr(start, end - start);
        bool terminated = end < text.size();
        start = end + 1;
        ++lineNumber;
        if (onlySpaces(piece)) continue;
        try {
            session.push_back(decode(piece));
        } catch (const DecodeError& error) {
            // A last line without its LF is a write cut short: drop only it.
            if (!terminated) break;
            // One cut short in the middle loses only its own part; two whole
            // lines run together are damage like any other.
            if (auto next = nextLineIn(piece); next && !decodes(piece.substr(0, *next))) {
                try {
                    session.push_back(decode(piece.substr(*next)));
                    continue;
                } catch (const DecodeError&) {
                }
            }
            throw DecodeError("line " + std::to_string(lineNumber) + ": " + error.what());
        }
    }
    return session;
}

[[noreturn]] void failToRead(const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error("cannot read recording", path,
                                            std::error_code(error, std::generic_category()));
}

}  // namespace

}  // namespace clickvane::json

namespace clickvane::Recording {

std::string encodeLine(const RecordLine& line) {
    // The writer keeps its buffer between lines, so a line costs one
    // allocation instead of one per doubling of the text.
    thread_local json::Writer writer;
    writer.clear();
    writeJson(writer, line);
    std::string text;
    text.reserve(writer.text().size() + 1);
    text += writer.text();
    text += '\n';
    return text;
}

RecordLine decodeLine(std::string_view text) {
    simdjson::ondemand::parser parser;
    return json::decodeLine(parser, simdjson::padded_string(text));
}

Session parse(std::string_view bytes) {
    return json::parseLines(bytes, bytes.size());
}

namespace {

Session readOpened(int fd, const std::filesystem::path& path) {
    if (fd < 0) json::failToRead(path, errno);
    // Read to the end, whatever the file claims its size is (pipes claim 0);
    // the string's spare capacity is the padding simdjson reads past the end.
    std::string buffer;
    const int error = readAll(fd, buffer, maxFileBytes);
    ::close(fd);
    if (error != 0) json::failToRead(path, error);
    buffer.reserve(buffer.size() + simdjson::SIMDJSON_PADDING);
    return json::parseLines(buffer, buffer.capacity());
}

}  // namespace

Session read(const std::filesystem::path& path) {
    return readOpened(::open(path.c_str(), O_RDONLY | O_CLOEXEC), path);
}

Session readFound(const std::filesystem::path& path) {
    return readOpened(openRegularFile(path), path);
}

}  // namespace clickvane::Recording
