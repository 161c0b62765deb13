#include "replay/replay_cli.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/json/settings_json.hpp"
#include "support/read_all.hpp"
#include "synth/session_synth.hpp"
#include "touch_engine/click_classifier.hpp"
#include "touch_engine/contact_tracker.hpp"
#include "touch_engine/evaluator.hpp"
#include "touch_engine/json/engine_json.hpp"
#include "touch_engine/model_trainer.hpp"
#include "touch_engine/recording.hpp"

namespace clickvane::replay {

namespace {

constexpr std::string_view program = "clickvane-replay";

/// Bad arguments: nothing runs, and the command's usage is shown.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A configuration file that cannot be read or decoded: nothing runs.
struct ConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---- the command-line grammar ----------------------------------------------

/// Every option takes one value.
struct OptionSpec {
    std::string_view name;   // with its leading "--"
    std::string_view value;  // what the value is, for the usage text
};

constexpr OptionSpec optionTable[] = {
    {"--classifier", "CONFIG.json"},
    {"--tracker", "TRACKER.json"},
    {"--interval", "SECONDS"},
    {"--threshold", "T"},
    {"--seed", "N"},
    {"--clicks", "M"},
    {"--label", "left|right|mixed|none"},
    {"--settings", "SETTINGS.json"},
};

struct CommandOption {
    std::string_view name;
    bool required = false;
};

/// A parsed command line.
struct Invocation {
    std::map<std::string_view, std::string, std::less<>> options;
    std::vector<std::string> operands;

    const std::string* option(std::string_view name) const {
        auto found = options.find(name);
        return found == options.end() ? nullptr : &found->second;
    }
};

struct Streams {
    std::ostream& out;
    std::ostream& err;
};

struct CommandSpec {
    std::string_view name;
    std::vector<CommandOption> options;
    std::string_view operands;  // for the usage text
    size_t minOperands;
    size_t maxOperands;
    int (*run)(const Invocation&, Streams);
};

const OptionSpec* findOption(std::string_view name) {
    for (const OptionSpec& option : optionTable) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

std::string usage(const CommandSpec& command) {
    std::string text = "usage: " + std::string(program) + " " + std::string(command.name);
    for (const CommandOption& option : command.options) {
        const std::string form =
            std::string(option.name) + " " + std::string(findOption(option.name)->value);
        text += option.required ? " " + form : " [" + form + "]";
    }
    return text + " " + std::string(command.operands);
}

bool accepts(const CommandSpec& command, std::string_view option) {
    for (const CommandOption& allowed : command.options) {
        if (allowed.name == option) return true;
    }
    return false;
}

/// Options anywhere ("--name value" or "--name=value"), operands in order;
/// everything after "--" is an operand.
Invocation parse(const CommandSpec& command, std::span<const std::string> args) {
    Invocation invocation;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || !arg.starts_with("--")) {
            invocation.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if (!accepts(command, name)) {
            throw UsageError("unknown option " + name + " for " + std::string(command.name));
        }
        if (invocation.options.contains(name)) throw UsageError("option " + name + " given twice");
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            throw UsageError("option " + name + " needs a value");
        }
        invocation.options.emplace(findOption(name)->name, std::move(value));
    }
    for (const CommandOption& option : command.options) {
        if (option.required && !invocation.options.contains(option.name)) {
            throw UsageError("option " + std::string(option.name) + " is required");
        }
    }
    const size_t count = invocation.operands.size();
    if (count < command.minOperands) throw UsageError("missing " + std::string(command.operands));
    if (count > command.maxOperands) {
        throw UsageError("unexpected argument " + invocation.operands[command.maxOperands]);
    }
    return invocation;
}

// ---- option values ---------------------------------------------------------

std::string shortForm(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

double number(const Invocation& invocation, std::string_view name, double fallback, double low,
              double high = std::numeric_limits<double>::max()) {
    const std::string* text = invocation.option(name);
    if (!text) return fallback;
    double value = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value) || value < low ||
        value > high) {
        const std::string range = high == std::numeric_limits<double>::max()
                                      ? "of at least " + shortForm(low)
                                      : "from " + shortForm(low) + " to " + shortForm(high);
        throw UsageError(std::string(name) + " wants a number " + range + ", not \"" + *text +
                         "\"");
    }
    return value;
}

template <typename Integer>
Integer integer(const Invocation& invocation, std::string_view name, Integer low,
                Integer high = std::numeric_limits<Integer>::max()) {
    const std::string& text = *invocation.option(name);
    Integer value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value < low || value > high) {
        const std::string range = high == std::numeric_limits<Integer>::max()
                                      ? "of at least " + std::to_string(low)
                                      : "from " + std::to_string(low) + " to " + std::to_string(high);
        throw UsageError(std::string(name) + " wants a whole number " + range + ", not \"" + text +
                         "\"");
    }
    return value;
}

synth::LabelMode labelMode(const Invocation& invocation) {
    const std::string* text = invocation.option("--label");
    if (!text) return synth::SynthOptions{}.label;
    using synth::LabelMode;
    for (auto [name, mode] : {std::pair{"left", LabelMode::left},
                              {"right", LabelMode::right},
                              {"mixed", LabelMode::mixed},
                              {"none", LabelMode::none}}) {
        if (*text == name) return mode;
    }
    throw UsageError("--label wants left, right, mixed or none, not \"" + *text + "\"");
}

// ---- files -----------------------------------------------------------------

/// Configuration files are small; a larger one is a mistake (or /dev/zero),
/// not something to read until memory runs out.
constexpr size_t maxConfigurationBytes = 4 << 20;

/// Synthetic sessions grow by about 40 kB per click.
constexpr int maxSynthesizedClicks = 10000;

/// Why a file could not be read, for its diagnostic line; `limit` is the
/// most bytes that kind of file may hold.
std::string readProblem(const std::filesystem::filesystem_error& error, size_t limit) {
    if (error.code() == std::errc::file_too_large) {
        return "larger than " + std::to_string(limit >> 20) + " MiB";
    }
    return error.code().message();
}

/// The whole file, up to `maxConfigurationBytes`; throws a filesystem error
/// naming the path.
std::string readText(const std::filesystem::path& path) {
    const auto fail = [&](int error) {
        throw std::filesystem::filesystem_error("cannot read", path,
                                                std::error_code(error, std::generic_category()));
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(errno);
    std::string text;
    const int error = readAll(fd, text, maxConfigurationBytes);
    ::close(fd);
    if (error != 0) fail(error);
    return text;
}

/// Reads and decodes the file named by `option`; a file that cannot be read
/// or decoded is a configuration error.
template <typename Decode>
auto decodeFile(const std::string& path, std::string_view what, Decode decode) {
    try {
        return decode(readText(path));
    } catch (const std::filesystem::filesystem_error& error) {
        throw ConfigError("cannot read " + std::string(what) + " " + path + ": " +
                          readProblem(error, maxConfigurationBytes));
    } catch (const json::DecodeError& error) {
        throw ConfigError("bad " + std::string(what) + " " + path + ": " + error.what());
    }
}

/// The configurations a command runs with: the settings document's click
/// section when --settings is given, replaced by --classifier and --tracker
/// where those are given too.
struct Configuration {
    ClickClassifier::Config classifier;
    ContactTracker::Config tracker;
};

Configuration configuration(const Invocation& invocation) {
    Configuration config;
    if (const std::string* path = invocation.option("--settings")) {
        const Settings settings = decodeFile(*path, "settings document", [](std::string_view text) {
            auto decoded = SettingsDocument::decode(text);
            if (!decoded) throw json::DecodeError("invalid document");
            return *decoded;
        });
        config = {settings.click.classifier, settings.click.tracker};
    }
    if (const std::string* path = invocation.option("--classifier")) {
        config.classifier =
            decodeFile(*path, "classifier configuration", json::fromJson<ClickClassifier::Config>);
    }
    if (const std::string* path = invocation.option("--tracker")) {
        config.tracker =
            decodeFile(*path, "tracker configuration", json::fromJson<ContactTracker::Config>);
    }
    return config;
}

/// The sessions that can be read, in the order given; one line on `err` for
/// each that cannot.
struct Loaded {
    std::vector<Session> sessions;
    bool skipped = false;
};

Loaded loadSessions(const std::vector<std::string>& paths, std::ostream& err) {
    Loaded loaded;
    for (const std::string& path : paths) {
        std::string reason;
        try {
            loaded.sessions.push_back(Recording::read(path));
            continue;
        } catch (const std::filesystem::filesystem_error& error) {
            reason = readProblem(error, Recording::maxFileBytes);
        } catch (const json::DecodeError& error) {
            reason = error.what();
        } catch (const std::bad_alloc&) {
            reason = "not enough memory to read it";
        }
        err << "unreadable: " << path << ": " << reason << '\n';
        loaded.skipped = true;
    }
    return loaded;
}

int finished(const Loaded& loaded) {
    return loaded.skipped ? exitIncomplete : exitOk;
}

// ---- commands --------------------------------------------------------------

/// Sets the multi-click interval for one command and puts the previous value
/// back, so running the tool in-process leaves no trace.
class IntervalScope {
  public:
    explicit IntervalScope(double seconds) : previous_(Evaluator::doubleClickInterval()) {
        Evaluator::setDoubleClickInterval(seconds);
    }
    ~IntervalScope() { Evaluator::setDoubleClickInterval(previous_); }
    IntervalScope(const IntervalScope&) = delete;
    IntervalScope& operator=(const IntervalScope&) = delete;

  private:
    double previous_;
};

int evaluate(const Invocation& invocation, Streams io) {
    const Configuration config = configuration(invocation);
    const ClickClassifier classifier(config.classifier);
    const double interval =
        number(invocation, "--interval", Evaluator::defaultDoubleClickInterval, 0);
    const Loaded loaded = loadSessions(invocation.operands, io.err);
    const IntervalScope scope(interval);
    io.out << Evaluator::evaluate(loaded.sessions, config.tracker, classifier,
                                  Evaluator::Keep::tallyOnly)
                  .summary() << '\n';
    return finished(loaded);
}

int train(const Invocation& invocation, Streams io) {
    const Configuration config = configuration(invocation);
    const double threshold =
        number(invocation, "--threshold", config.classifier.modelThreshold, 0, 1);
    const Loaded loaded = loadSessions(invocation.operands, io.err);
    const ModelTrainer::Training training =
        ModelTrainer::train(loaded.sessions, threshold, config.tracker);
    io.out << training.report.summary() << '\n'
           << "model: " << (training.model ? json::toJson(*training.model) : "none") << '\n';
    return finished(loaded);
}

int decide(const Invocation& invocation, Streams io) {
    const Configuration config = configuration(invocation);
    const ClickClassifier classifier(config.classifier);
    const Loaded loaded = loadSessions(invocation.operands, io.err);
    for (const Session& session : loaded.sessions) {
        Evaluator::replay(
            session, config.tracker, [&](const ContactTracker& state, const ClickRecord& click) {
                const ClickClassifier::Decision decision = classifier.classify(state, click.t);
                io.out << decision.logLine(click.systemSide,
                                           decision.side.value_or(click.systemSide))
                       << '\n';
            });
    }
    return finished(loaded);
}

/// The settings that loading the document yields, re-encoded; a document that
/// fails as a whole yields the defaults, as loading does.
int settings(const Invocation& invocation, Streams io) {
    const std::string& path = invocation.operands.front();
    std::string text;
    try {
        text = readText(path);
    } catch (const std::filesystem::filesystem_error& error) {
        io.err << "unreadable: " << path << ": " << readProblem(error, maxConfigurationBytes) << '\n';
        return exitIncomplete;
    }
    const std::optional<Settings> decoded = SettingsDocument::decode(text);
    if (!decoded) io.out << "invalid document\n";
    // Decoded numbers are finite, so the document always has a JSON form.
    io.out << SettingsDocument::encode(decoded.value_or(Settings{})).value() << '\n';
    return exitOk;
}

int synthesize(const Invocation& invocation, Streams io) {
    synth::SynthOptions options;
    options.seed = integer<uint64_t>(invocation, "--seed", 0);
    options.clicks = integer<int>(invocation, "--clicks", 1, maxSynthesizedClicks);
    options.label = labelMode(invocation);
    const std::string& path = invocation.operands.front();
    try {
        synth::writeSession(synth::synthesizeSession(options), path);
    } catch (const std::filesystem::filesystem_error& error) {
        io.err << program << ": cannot write " << path << ": " << error.code().message() << '\n';
        return exitIncomplete;
    }
    return exitOk;
}

const std::vector<CommandSpec>& commands() {
    static const std::vector<CommandSpec> table = {
        {"evaluate",
         {{"--settings"}, {"--classifier"}, {"--tracker"}, {"--interval"}},
         "FILE...",
         1,
         SIZE_MAX,
         evaluate},
        {"train", {{"--settings"}, {"--threshold"}, {"--tracker"}}, "FILE...", 1, SIZE_MAX, train},
        {"decide", {{"--settings"}, {"--classifier"}, {"--tracker"}}, "FILE", 1, 1, decide},
        {"settings", {}, "FILE", 1, 1, settings},
        {"synthesize",
         {{"--seed", true}, {"--clicks", true}, {"--label"}},
         "OUT.jsonl",
         1,
         1,
         synthesize},
    };
    return table;
}

std::string allUsages() {
    std::string text;
    for (const CommandSpec& command : commands())
        text += usage(command) + "\n";
    return text;
}

const CommandSpec* findCommand(std::string_view name) {
    for (const CommandSpec& command : commands()) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

}  // namespace

int runReplay(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (!args.empty() && (args[0] == "--help" || args[0] == "help")) {
        out << allUsages();
        return exitOk;
    }
    const CommandSpec* command = args.empty() ? nullptr : findCommand(args[0]);
    if (!command) {
        err << program << ": " << (args.empty() ? "missing command" : "unknown command " + args[0])
            << '\n'
            << allUsages();
        return exitUsage;
    }
    try {
        return command->run(parse(*command, args.subspan(1)), {out, err});
    } catch (const UsageError& error) {
        err << program << ": " << error.what() << '\n' << usage(*command) << '\n';
        return exitUsage;
    } catch (const ConfigError& error) {
        err << program << ": " << error.what() << '\n';
        return exitUsage;
    }
}

}  // namespace clickvane::replay
