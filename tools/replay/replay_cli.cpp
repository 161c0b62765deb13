/*
 * Turns an argument list into one of five commands and an exit status. Commands registers the
 * options, whose callbacks fill a single Request while CLI11 parses; runReplay then calls the
 * function paired with the chosen subcommand. Commands that replay sessions first build a
 * Configuration, throwing ConfigError if that fails, and only then load the recordings, so a bad
 * configuration stops them before any result is printed. An unreadable recording is skipped with a
 * line on the error stream and the others still count, but the status becomes exitIncomplete.
 */
#include "replay/replay_cli.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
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

/// A configuration file that cannot be read or decoded: nothing runs.
struct ConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Streams {
    std::ostream& out;
    std::ostream& err;
};

/// What one command line asks for; what it does not give keeps its default.
struct Request {
    std::optional<std::string> settings;
    std::optional<std::string> classifier;
    std::optional<std::string> tracker;
    double interval = Evaluator::defaultDoubleClickInterval;
    // Empty means not given, and train then uses the configuration's modelThreshold; a plain
    // double could not tell that from an explicit 0, which is allowed.
    std::optional<double> threshold;
    uint64_t seed = 0;
    int clicks = 0;
    synth::LabelMode label = synth::SynthOptions{}.label;
    // Positional arguments of whichever command was parsed: files to read, or for synthesize the
    // one path to write.
    std::vector<std::string> files;
};

// ---- files -----------------------------------------------------------------

/// Configuration files are small; a larger one is a mistake (or /dev/zero),
/// not something to read until memory runs out.
constexpr size_t maxConfigurationBytes = 4 << 20;

/// Why a file could not be read, for its diagnostic line; `limit` is the
/// most bytes that kind of file may hold.
std::string readProblem(const std::filesystem::filesystem_error& error, size_t limit) {
    // The limit is in bytes and the shift divides by 1048576, so 4 << 20 is shown as 4 MiB; a
    // fraction of a MiB would be dropped.
    if (error.code() == std::errc::file_too_large) {
        return "larger than " + std::to_string(limit >> 20) + " MiB";
    }
    return error.code().message();
}

/// The whole file, up to `maxConfigurationBytes`; throws a filesystem error
/// naming the path.
std::string readText(const std::filesystem::path& path) {
    // Does not return, so the code after a call to it may assume success.
    const auto fail = [&](int error) {
        throw std::filesystem::filesystem_error("cannot read", path,
                                                std::error_code(error, std::generic_category()));
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(errno);
    std::string text;
    // The result is checked only after the descriptor is closed, so a reported read error does not
    // leak it.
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
        // The text is a temporary that lives until decode has returned: a decoder may take it as a
        // string_view, but its result must not point into it.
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

// Overrides come after the settings document and replace a whole half, not single fields: with
// --settings and --tracker, the classifier still comes from the document, but nothing of its
// tracker configuration remains. With no option given, both halves are default-constructed.
Configuration configuration(const Request& request) {
    Configuration config;
    if (const auto& path = request.settings) {
        const Settings settings = decodeFile(*path, "settings document", [](std::string_view text) {
            auto decoded = SettingsDocument::decode(text);
            // decodeFile turns this into a ConfigError, so the command stops, whereas the settings
            // command carries on with the defaults for the same document.
            if (!decoded) throw json::DecodeError("invalid document");
            return *decoded;
        });
        config = {settings.click.classifier, settings.click.tracker};
    }
    if (const auto& path = request.classifier) {
        config.classifier =
            decodeFile(*path, "classifier configuration", json::fromJson<ClickClassifier::Config>);
    }
    if (const auto& path = request.tracker) {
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
            // Success goes straight to the next path; code below the handlers runs only when one
            // of them has set the reason.
            continue;
        } catch (const std::filesystem::filesystem_error& error) {
            reason = readProblem(error, Recording::maxFileBytes);
        } catch (const json::DecodeError& error) {
            reason = error.what();
        } catch (const std::bad_alloc&) {
            // A recording too big for memory costs only itself: the sessions already loaded stay
            // and the loop goes on.
            reason = "not enough memory to read it";
        }
        err << "unreadable: " << path << ": " << reason << '\n';
        loaded.skipped = true;
    }
    return loaded;
}

// If no recording could be read, the commands still run on an empty list and print their results;
// only the status tells.
int finished(const Loaded& loaded) {
    return loaded.skipped ? exitIncomplete : exitOk;
}

// ---- commands --------------------------------------------------------------

/// Sets the multi-click interval for one command and puts the previous value
/// back, so running the tool in-process leaves no trace.
class IntervalScope {
  public:
    // The initializer saves the old interval before the body overwrites it.
    explicit IntervalScope(double seconds) : previous_(Evaluator::doubleClickInterval()) {
        Evaluator::setDoubleClickInterval(seconds);
    }
    ~IntervalScope() { Evaluator::setDoubleClickInterval(previous_); }
    IntervalScope(const IntervalScope&) = delete;
    IntervalScope& operator=(const IntervalScope&) = delete;

  private:
    double previous_;
};

int evaluate(const Request& request, Streams io) {
    const Configuration config = configuration(request);
    const ClickClassifier classifier(config.classifier);
    const Loaded loaded = loadSessions(request.files, io.err);
    // The interval reaches Evaluator through its static setting, not as an argument, so this must
    // live until the evaluation below is done. The destructor restores the old value even if that
    // throws.
    const IntervalScope scope(request.interval);
    io.out << Evaluator::evaluate(loaded.sessions, config.tracker, classifier,
                                  Evaluator::Keep::tallyOnly)
                  .summary()
           << '\n';
    return finished(loaded);
}

int train(const Request& request, Streams io) {
    const Configuration config = configuration(request);
    // An explicit --threshold wins: with 0.8 in the settings document and --threshold 0.6,
    // training uses 0.6. As train has no --classifier option, the fallback is the document's value
    // or the default.
    const double threshold = request.threshold.value_or(config.classifier.modelThreshold);
    const Loaded loaded = loadSessions(request.files, io.err);
    const ModelTrainer::Training training =
        ModelTrainer::train(loaded.sessions, threshold, config.tracker);
    // The report is printed even when training yields no model; the second line is then "model:
    // none" and the status is unaffected.
    io.out << training.report.summary() << '\n'
           << "model: " << (training.model ? json::toJson(*training.model) : "none") << '\n';
    return finished(loaded);
}

int decide(const Request& request, Streams io) {
    const Configuration config = configuration(request);
    const ClickClassifier classifier(config.classifier);
    const Loaded loaded = loadSessions(request.files, io.err);
    for (const Session& session : loaded.sessions) {
        Evaluator::replay(
            session, config.tracker, [&](const ContactTracker& state, const ClickRecord& click) {
                const ClickClassifier::Decision decision = classifier.classify(state, click.t);
                // A decision may carry no side. The system's side then stands in for it, so for a
                // click the system called right both arguments are right.
                io.out << decision.logLine(click.systemSide,
                                           decision.side.value_or(click.systemSide))
                       << '\n';
            });
    }
    return finished(loaded);
}

/// The settings that loading the document yields, re-encoded; a document that
/// fails as a whole yields the defaults, as loading does.
int settings(const Request& request, Streams io) {
    // The parser insists on exactly one FILE, so front() is valid.
    const std::string& path = request.files.front();
    std::string text;
    try {
        text = readText(path);
    } catch (const std::filesystem::filesystem_error& error) {
        io.err << "unreadable: " << path << ": " << readProblem(error, maxConfigurationBytes)
               << '\n';
        // Here the document is the input, not configuration, so failing to read it gives
        // exitIncomplete, not the exitUsage that an unreadable --settings file gives.
        return exitIncomplete;
    }
    const std::optional<Settings> decoded = SettingsDocument::decode(text);
    if (!decoded) io.out << "invalid document\n";
    // Decoded numbers are finite, so the document always has a JSON form.
    io.out << SettingsDocument::encode(decoded.value_or(Settings{})).value() << '\n';
    // Also reached for an invalid document: saying so and printing the defaults is this command's
    // result, not a failure.
    return exitOk;
}

int synthesize(const Request& request, Streams io) {
    synth::SynthOptions options;
    options.seed = request.seed;
    options.clicks = request.clicks;
    options.label = request.label;
    const std::string& path = request.files.front();
    try {
        // The session is built in memory before the file is touched, and the write replaces the
        // file as a whole, so a failure leaves an earlier one intact.
        synth::writeSession(synth::synthesizeSession(options), path);
    } catch (const std::filesystem::filesystem_error& error) {
        io.err << program << ": cannot write " << path << ": " << error.code().message() << '\n';
        return exitIncomplete;
    }
    return exitOk;
}

// ---- the command line --------------------------------------------------------

/// Synthetic sessions grow by about 40 kB per click.
constexpr int maxSynthesizedClicks = 10000;

// Stream formatting drops trailing zeros, so a bound of 1.0 reads 1, where std::to_string gives
// 1.000000. It also rounds to six significant digits, so use it for messages only.
std::string shortForm(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

/// Numbers are read exactly as written: plain decimal, nothing before or
/// after it, within [low, high] and finite.
template <typename Number>
Number parseNumber(const std::string& name, const std::string& text, Number low, Number high) {
    Number value{};
    const char* end = text.data() + text.size();
    // A number too big for the type sets error and leaves value at 0, which may lie within the
    // range. Checking error therefore matters: --seed 18446744073709551616, one past the 64-bit
    // maximum, is refused instead of becoming 0. Comparing stop with end refuses trailing text: in
    // 0.5s, reading stops at the s.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    bool fits = error == std::errc() && stop == end && value >= low && value <= high;
    if constexpr (std::is_floating_point_v<Number>) fits = fits && std::isfinite(value);
    if (fits) return value;
    const std::string kind = std::is_floating_point_v<Number> ? "a number" : "a whole number";
    const auto show = [](Number n) {
        if constexpr (std::is_floating_point_v<Number>)
            return shortForm(n);
        else
            return std::to_string(n);
    };
    // An upper bound equal to the type's maximum means no bound was given and is left out:
    // --interval wants a number of at least 0, --clicks a whole number from 1 to 10000.
    const std::string range = high == std::numeric_limits<Number>::max()
                                  ? "of at least " + show(low)
                                  : "from " + show(low) + " to " + show(high);
    // ValidationError is a ParseError, so throwing it from an option callback ends the parse, and
    // runReplay answers with the usage line and exitUsage.
    throw CLI::ValidationError(name + " wants " + kind + " " + range + ", not \"" + text + "\"");
}

/// An option holding one number, stored in `target` once it is read.
template <typename Number, typename Target>
CLI::Option* addNumber(CLI::App& command, const std::string& name, Target& target,
                       const std::string& help, Number low,
                       Number high = std::numeric_limits<Number>::max()) {
    // The callback runs during the parse, after this function has returned, so the name and bounds
    // are copied. The target stays a reference and must outlive the App. Taking the option as a
    // string leaves parseNumber, not CLI11's own conversion, to decide what counts as a number.
    return command.add_option_function<std::string>(
        name,
        [&target, name, low, high](const std::string& text) {
            target = parseNumber(name, text, low, high);
        },
        help);
}

/// An option naming a file.
CLI::Option* addPath(CLI::App& command, const std::string& name, std::optional<std::string>& target,
                     const std::string& help, const std::string& type) {
    // Only the path is stored. The file is opened when the command runs, so a missing one is a
    // ConfigError, not a parse error.
    return command
        .add_option_function<std::string>(
            name, [&target](const std::string& path) { target = path; }, help)
        ->type_name(type);
}

void addSettings(CLI::App& command, Request& request, const std::string& gives) {
    addPath(command, "--settings", request.settings,
            "settings document whose click section gives " + gives, "SETTINGS.json");
}

void addTracker(CLI::App& command, Request& request) {
    addPath(command, "--tracker", request.tracker,
            "contact tracker configuration (JSON), used instead of the settings document's",
            "TRACKER.json");
}

/// --settings, --classifier and --tracker.
void addConfigurationOptions(CLI::App& command, Request& request) {
    addSettings(command, request, "the classifier and tracker configurations");
    addPath(command, "--classifier", request.classifier,
            "classifier configuration (JSON), used instead of the settings document's",
            "CONFIG.json");
    addTracker(command, request);
}

synth::LabelMode labelMode(const std::string& text) {
    using synth::LabelMode;
    // The first element is spelled as a pair to fix the list's type for the others. Its name is a
    // const char*, which comparing with a std::string matches by content.
    for (auto [name, mode] : {std::pair{"left", LabelMode::left},
                              {"right", LabelMode::right},
                              {"mixed", LabelMode::mixed},
                              {"none", LabelMode::none}}) {
        if (text == name) return mode;
    }
    throw CLI::ValidationError("--label wants left, right, mixed or none, not \"" + text + "\"");
}

void addRecordings(CLI::App& command, Request& request, bool many) {
    // With many false, a second file is a usage error. At least one is required either way.
    command
        .add_option("FILE", request.files,
                    many ? "recorded sessions (JSON lines), replayed in the order given"
                         : "a recorded session (JSON lines)")
        ->type_name("")
        ->required()
        ->expected(1, many ? std::numeric_limits<int>::max() : 1);
}

/// The whole command line, with its help. Each command runs what `run` names.
struct Commands {
    CLI::App app{
        "Checks click configurations against recorded learn-mode sessions, trains "
        "click models on them, and writes synthetic sessions.",
        std::string(program)};
    // The App pointers belong to app. A subcommand without an entry here would parse, but chosen()
    // would return null for it.
    std::vector<std::pair<CLI::App*, int (*)(const Request&, Streams)>> run;

    explicit Commands(Request& request) {
        // Exactly one command must be given, so an empty command line fails in the parse and
        // runReplay can call chosen() without a null check.
        app.require_subcommand(1);

        CLI::App* evaluateCommand = app.add_subcommand(
            "evaluate",
            "Replays sessions with a click configuration and counts how its clicks compare "
            "with Linux's decisions and with the labels");
        addConfigurationOptions(*evaluateCommand, request);
        addNumber<double>(*evaluateCommand, "--interval", request.interval,
                          "seconds two clicks may lie apart and still form one multi-click "
                          "sequence (default 0.5)",
                          0.0)
            ->type_name("SECONDS");
        addRecordings(*evaluateCommand, request, true);
        run.emplace_back(evaluateCommand, evaluate);

        CLI::App* trainCommand = app.add_subcommand(
            "train",
            "Fits a click model on the labelled clicks of the sessions, cross-validates it "
            "against Linux's decisions, and prints the report and the model");
        addSettings(*trainCommand, request, "the tracker configuration and the model threshold");
        // The target is an optional, so the number type is named explicitly and the text is parsed
        // as a plain double before being stored.
        addNumber<double>(*trainCommand, "--threshold", request.threshold,
                          "probability the model needs to decide a side, from 0 to 1 "
                          "(default: the classifier configuration's)",
                          0.0, 1.0)
            ->type_name("T");
        addTracker(*trainCommand, request);
        addRecordings(*trainCommand, request, true);
        run.emplace_back(trainCommand, train);

        CLI::App* decideCommand = app.add_subcommand(
            "decide", "Prints the decision-log line of every click of a session, in replay order");
        addConfigurationOptions(*decideCommand, request);
        addRecordings(*decideCommand, request, false);
        run.emplace_back(decideCommand, decide);

        CLI::App* settingsCommand = app.add_subcommand(
            "settings",
            "Prints the settings a settings document loads as, re-encoded with sorted keys "
            "(after \"invalid document\" and the defaults when it fails as a whole)");
        settingsCommand->add_option("FILE", request.files, "a settings document")
            ->type_name("")
            ->required()
            ->expected(1);
        run.emplace_back(settingsCommand, settings);

        CLI::App* synthesizeCommand = app.add_subcommand(
            "synthesize", "Writes a synthetic learn-mode session, the same one for the same seed");
        addNumber<uint64_t>(*synthesizeCommand, "--seed", request.seed,
                            "seed of the session's random choices", 0)
            ->type_name("N")
            ->required();
        // At about 40 kB per click, the upper bound means a file of roughly 400 MB.
        addNumber<int>(*synthesizeCommand, "--clicks", request.clicks,
                       "presses to record, a double click counting as two", 1, maxSynthesizedClicks)
            ->type_name("M")
            ->required();
        // Without this option the Request keeps the default it takes from SynthOptions; the help
        // text names that default and must change with it.
        synthesizeCommand
            ->add_option_function<std::string>(
                "--label", [&request](const std::string& text) { request.label = labelMode(text); },
                "the side the user is asked to press: left, right, mixed (a side at random for "
                "each press) or none (an unlabelled session); default mixed")
            ->type_name("left|right|mixed|none");
        synthesizeCommand
            ->add_option("OUT.jsonl", request.files,
                         "the file to write; replaced whole, or left as it was "
                         "when writing fails")
            ->type_name("")
            ->required()
            ->expected(1);
        run.emplace_back(synthesizeCommand, synthesize);
    }

    /// The command the parsed line chose.
    int (*chosen() const)(const Request&, Streams) {
        for (const auto& [command, runCommand] : run) {
            if (command->parsed()) return runCommand;
        }
        return nullptr;
    }

    /// The usage line of the command being parsed, or of the tool.
    std::string usage() const {
        // After a failed parse this holds the subcommand reached so far: evaluate with a bad
        // --interval shows evaluate's usage, while an unknown command shows the tool's.
        const auto chosenCommands = app.get_subcommands();
        const CLI::App* command = chosenCommands.empty() ? &app : chosenCommands.front();
        const std::string name = command == &app ? std::string(program)
                                                 : std::string(program) + " " + command->get_name();
        return CLI::Formatter().make_usage(command, name);
    }
};

}  // namespace

int runReplay(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    // Declared before commands, whose option callbacks keep references into it.
    Request request;
    Commands commands(request);
    // CLI11 takes its arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    // In the reversed list the first argument is at the back, so only a leading help is
    // translated; in "evaluate help" it stays a file name.
    if (!reversed.empty() && reversed.back() == "help") reversed.back() = "--help";
    // CallForHelp is itself a ParseError, so its handler must come first, or --help would end as a
    // usage error.
    try {
        commands.app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // CLI11 passes this on to a parsed subcommand, so evaluate --help lists evaluate's
        // options.
        out << commands.app.help();
        return exitOk;
    } catch (const CLI::ParseError& error) {
        err << program << ": " << error.what() << '\n' << commands.usage();
        return exitUsage;
    }
    // Only ConfigError becomes a status here; other exceptions reach the caller.
    try {
        return commands.chosen()(request, {out, err});
    } catch (const ConfigError& error) {
        err << program << ": " << error.what() << '\n';
        return exitUsage;
    }
}

}  // namespace clickvane::replay
