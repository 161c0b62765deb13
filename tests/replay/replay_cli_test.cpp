/*
 * Runs the replay command line inside the test process and compares its exit code, output and
 * error text with what the library gives when called directly. The fixture writes synthetic
 * sessions to a temporary folder and keeps the same sessions in memory, so expected results come
 * from memory while the tool reads the files. Evaluator's double-click interval is shared by the
 * whole process: a test that changes it must put it back before calling run(). Sessions have to be
 * created in the order in which their files are passed.
 */
#include "replay/replay_cli.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/json/settings_json.hpp"
#include "synth/session_synth.hpp"
#include "touch_engine/evaluator.hpp"
#include "touch_engine/json/engine_json.hpp"
#include "touch_engine/model_trainer.hpp"

namespace clickvane::replay {
namespace {

namespace fs = std::filesystem;

struct Ran {
    int code;
    std::string out;
    std::string err;
};

// Nothing is started as a separate process, so static settings, signal handlers and resource
// limits set by a test also apply to the run.
Ran run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = runReplay(args, out, err);
    return {code, out.str(), err.str()};
}

class ReplayCli : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "replay-cli-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern holds the real folder name
        // afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }

    /// A synthetic session on disk, and the same session in memory.
    std::string session(const std::string& name, uint64_t seed, int clicks) {
        // The file is written from the stored copy, which keeps sessions() and the files in step.
        // Each call appends, so an expected value computed from sessions() covers the sessions
        // created up to that point.
        sessions_.push_back(synth::synthesizeSession({.seed = seed, .clicks = clicks}));
        synth::writeSession(sessions_.back(), path(name));
        return path(name);
    }

    const std::vector<Session>& sessions() const { return sessions_; }

  private:
    fs::path dir_;
    std::vector<Session> sessions_;
};

// A final newline adds no empty line: "a\nb\n" gives two lines, so the count equals the number of
// lines printed.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(ReplayCli, EvaluatePrintsTheSummaryOfAllSessionsInOrder) {
    const std::string a = session("a.jsonl", 1, 40);
    const std::string b = session("b.jsonl", 2, 40);
    const std::string config = write("classifier.json", R"({"minMargin":0,"useModel":false})");
    ClickClassifier::Config settings;
    settings.minMargin = 0;
    settings.useModel = false;
    const ClickClassifier classifier(settings);

    // The interval is not an argument of evaluate(), so it is set around the call. It is reset
    // before the tool runs; otherwise the tool could match the expected text without acting on
    // --interval.
    Evaluator::setDoubleClickInterval(3);
    const std::string expected = Evaluator::evaluate(sessions(), {}, classifier).summary();
    Evaluator::setDoubleClickInterval(Evaluator::defaultDoubleClickInterval);
    // Both options must show in the result.
    ASSERT_NE(expected, Evaluator::evaluate(sessions(), {}, classifier).summary());
    // If leaving out the classifier file changed nothing, the comparison below would pass even
    // when the tool ignored that file.
    ASSERT_NE(expected, run({"evaluate", "--interval", "3", a, b}).out);

    // The value is joined with "=" here and given as a separate argument above, so both spellings
    // are exercised.
    const Ran result = run({"evaluate", "--classifier", config, "--interval=3", a, b});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, expected + "\n");
    EXPECT_EQ(result.err, "");
    // The tool changes the shared interval for its own run and has to restore it, or later
    // evaluations in this process would count differently.
    EXPECT_EQ(Evaluator::doubleClickInterval(), Evaluator::defaultDoubleClickInterval);
}

TEST_F(ReplayCli, UnreadableSessionsAreSkippedWithOneLineEach) {
    const std::string good = session("good.jsonl", 3, 20);
    const std::string missing = path("missing.jsonl");
    const std::string broken = write("broken.jsonl", "{\"meta\":\n");
    const std::string expected =
        Evaluator::evaluate(sessions(), {}, ClickClassifier{}).summary() + "\n";

    // The good file stands between two bad ones, which shows that reading goes on after a failure
    // and that errors keep the order of the arguments.
    const Ran result = run({"evaluate", missing, good, broken});
    EXPECT_EQ(result.code, exitIncomplete);
    EXPECT_EQ(result.out, expected);
    const auto lines = linesOf(result.err);
    ASSERT_EQ(lines.size(), 2u) << result.err;
    EXPECT_EQ(lines[0], "unreadable: " + missing + ": No such file or directory");
    // The parser's own wording after the line number is left open.
    EXPECT_TRUE(lines[1].starts_with("unreadable: " + broken + ": line 1: ")) << lines[1];

    // With nothing readable a command still reports, over no sessions.
    const Ran none = run({"train", missing});
    EXPECT_EQ(none.code, exitIncomplete);
    EXPECT_EQ(none.out, ModelTrainer::Report{}.summary() + "\nmodel: none\n");
    EXPECT_EQ(none.err, "unreadable: " + missing + ": No such file or directory\n");
}

TEST_F(ReplayCli, TrainPrintsTheReportAndTheModel) {
    const std::vector<std::string> files = {session("a.jsonl", 1, 150), session("b.jsonl", 2, 150),
                                            session("c.jsonl", 3, 150)};
    // A tracker file has to name all its fields. trackerConfig below changes just historyWindow,
    // so the other three values here must stay equal to the defaults, or the two trainings would
    // use different settings.
    const std::string tracker = write(
        "tracker.json",
        R"({"historyWindow":1.5,"restMaxTravel":1.5,"restMinDuration":0.25,"staleTimeout":5})");
    ContactTracker::Config trackerConfig;
    trackerConfig.historyWindow = 1.5;
    const auto training = ModelTrainer::train(sessions(), 0.8, trackerConfig);
    // This has to stop the test on failure, because the model is dereferenced further down.
    ASSERT_TRUE(training.model) << training.report.summary();

    std::vector<std::string> args = {"train", "--threshold", "0.8", "--tracker", tracker};
    args.insert(args.end(), files.begin(), files.end());
    const Ran result = run(args);
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const auto lines = linesOf(result.out);
    // Six lines of report and one for the model.
    ASSERT_EQ(lines.size(), 7u) << result.out;
    EXPECT_EQ(result.out.substr(0, result.out.find("\nmodel: ")), training.report.summary());
    ASSERT_TRUE(lines[6].starts_with("model: {"));
    // substr(7) skips "model: ". The models are compared after parsing, so the test does not
    // depend on how the JSON is laid out.
    EXPECT_EQ(json::fromJson<ClickModel>(lines[6].substr(7)), *training.model);

    // Ten clicks are too few to yield a model. That is a valid result and not a failure, so the
    // exit code stays 0.
    const Ran refused = run({"train", session("small.jsonl", 4, 10)});
    EXPECT_EQ(refused.code, 0);
    EXPECT_TRUE(refused.out.ends_with(" 0\nmodel: none\n")) << refused.out;
}

TEST_F(ReplayCli, DecidePrintsOneLogLinePerClickInReplayOrder) {
    const std::string file = session("a.jsonl", 5, 30);
    // Without sequences the evaluator's outcomes are the bare decisions.
    Evaluator::setDoubleClickInterval(-1);
    const auto outcomes = Evaluator::evaluate(sessions(), {}, ClickClassifier{}).outcomes;
    // Reset before the tool runs, so that decide has to give bare decisions under the default
    // interval.
    Evaluator::setDoubleClickInterval(Evaluator::defaultDoubleClickInterval);
    std::string expected;
    for (const auto& o : outcomes)
        expected += o.decision.logLine(o.click.systemSide, o.effective) + "\n";

    const Ran result = run({"decide", file});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Guards the comparison below, which would also hold if both texts were empty.
    EXPECT_EQ(linesOf(result.out).size(), 30u);
    EXPECT_EQ(result.out, expected);
}

TEST_F(ReplayCli, SettingsPrintsWhatLoadingYieldsWithSortedKeys) {
    Settings expected;
    expected.battery.lowThreshold = 30;
    const std::string defaults = *SettingsDocument::encode(Settings{});
    struct Case {
        std::string document;
        std::string out;
    };
    // Known values are kept and the unknown "extra" is dropped. One value of the wrong type, a
    // missing closing brace or an empty file rejects the whole document: the tool says so on the
    // output, prints the full defaults and still exits with 0.
    const Case cases[] = {
        {"{}", defaults + "\n"},
        {R"({"battery":{"lowThreshold":30},"scroll":{"enabled":true},"extra":1})",
         *SettingsDocument::encode(expected) + "\n"},
        {R"({"enabled":"yes"})", "invalid document\n" + defaults + "\n"},
        {R"({"battery":{"lowThreshold":30})", "invalid document\n" + defaults + "\n"},
        {"", "invalid document\n" + defaults + "\n"},
    };
    for (const Case& c : cases) {
        const Ran result = run({"settings", write("settings.json", c.document)});
        EXPECT_EQ(result.code, 0) << c.document;
        EXPECT_EQ(result.out, c.out) << c.document;
        EXPECT_EQ(result.err, "");
    }
    // Keys come sorted at every level.
    EXPECT_LT(defaults.find(R"("battery":{"criticalThreshold")"),
              defaults.find(R"("click":{"classifier")"));

    const std::string missing = path("missing.json");
    // A file that cannot be read differs from an invalid one: no defaults are printed, and the
    // exit code tells of it.
    const Ran unreadable = run({"settings", missing});
    EXPECT_EQ(unreadable.code, exitIncomplete);
    EXPECT_EQ(unreadable.out, "");
    EXPECT_EQ(unreadable.err, "unreadable: " + missing + ": No such file or directory\n");
}

TEST_F(ReplayCli, SettingsDocumentSuppliesTheClickConfigurations) {
    const std::vector<std::string> files = {session("a.jsonl", 1, 60), session("b.jsonl", 2, 60)};
    Settings settings;
    settings.click.classifier.minMargin = 0;
    // The classifier file below has no counterpart for this value, so evaluate and decide must
    // give the same result without it. It matters to the train comparisons.
    settings.click.classifier.modelThreshold = 0.6;
    settings.click.tracker.historyWindow = 1.5;
    const std::string document = write("settings.json", *SettingsDocument::encode(settings));
    // Unlike a tracker file, a classifier file may name just some of its fields.
    const std::string classifier = write("classifier.json", R"({"minMargin":0})");
    const std::string tracker = write(
        "tracker.json",
        R"({"historyWindow":1.5,"restMaxTravel":1.5,"restMinDuration":0.25,"staleTimeout":5})");
    // Puts the session files after the options and returns the standard output alone, so a run
    // that stops on a bad option shows up as an empty string.
    auto withFiles = [&](std::vector<std::string> args) {
        args.insert(args.end(), files.begin(), files.end());
        return run(args).out;
    };

    EXPECT_EQ(withFiles({"evaluate", "--settings", document}),
              withFiles({"evaluate", "--classifier", classifier, "--tracker", tracker}));
    EXPECT_EQ(run({"decide", "--settings", document, files[0]}).out,
              run({"decide", "--classifier", classifier, "--tracker", tracker, files[0]}).out);
    // Explicit options win over the document.
    EXPECT_EQ(withFiles({"evaluate", "--settings", document, "--classifier", path("none.json")}),
              "");
    // The document comes later on the command line and would bring the default tracker, yet the
    // explicit file still wins: the order of the options does not matter.
    EXPECT_EQ(withFiles({"evaluate", "--tracker", tracker, "--settings", write("d.json", "{}")}),
              withFiles({"evaluate", "--tracker", tracker}));
    // Training takes the document's threshold unless --threshold is given.
    EXPECT_EQ(withFiles({"train", "--settings", document}),
              withFiles({"train", "--threshold", "0.6", "--tracker", tracker}));
    EXPECT_EQ(withFiles({"train", "--settings", document, "--threshold", "0.9"}),
              withFiles({"train", "--threshold", "0.9", "--tracker", tracker}));

    // Valid JSON, but not an object. The settings command answers an invalid document with the
    // defaults; here it stops the run, since results under settings nobody asked for would
    // mislead.
    const std::string invalid = write("invalid.json", "[]");
    const Ran bad = run({"evaluate", "--settings", invalid, files[0]});
    EXPECT_EQ(bad.code, exitUsage);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err,
              "clickvane-replay: bad settings document " + invalid + ": invalid document\n");
}

TEST_F(ReplayCli, SynthesizeWritesOneSession) {
    const std::string out = path("s.jsonl");
    const Ran result =
        run({"synthesize", "--seed", "7", "--clicks", "12", "--label", "right", out});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    const Session expected =
        synth::synthesizeSession({.seed = 7, .clicks = 12, .label = synth::LabelMode::right});
    EXPECT_EQ(Recording::read(out), expected);

    // Missing parent folders are not created; the write fails and names the path.
    const std::string nowhere = path("no/such/folder/s.jsonl");
    const Ran failed = run({"synthesize", "--seed", "7", "--clicks", "12", nowhere});
    EXPECT_EQ(failed.code, exitIncomplete);
    EXPECT_EQ(failed.out, "");
    EXPECT_TRUE(failed.err.starts_with("clickvane-replay: cannot write " + nowhere + ": "))
        << failed.err;
}

// The file-size limit makes the write fail half-way, as a full disk would.
TEST_F(ReplayCli, SynthesizeNeverLeavesATornSession) {
    const std::string out = path("s.jsonl");
    ASSERT_EQ(run({"synthesize", "--seed", "1", "--clicks", "3", out}).code, 0);
    // The later run targets the same path, so this copy shows whether the old session survived the
    // failed write.
    const Session before = Recording::read(out);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. When it is ignored, a write past the limit fails with
    // EFBIG, which the tool can report as "File too large".
    auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Copying the saved limits keeps the hard limit, so the soft one can be raised again without
    // privileges.
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The 40 clicks must take more than 4096 bytes, or the write would succeed. The limit holds
    // for the whole process, so it is lifted right after this call, before any check may write
    // output.
    const Ran failed = run({"synthesize", "--seed", "2", "--clicks", "40", out});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_EQ(failed.code, exitIncomplete);
    EXPECT_EQ(failed.err, "clickvane-replay: cannot write " + out + ": File too large\n");
    EXPECT_EQ(Recording::read(out), before);
    // A single entry means that no partly written temporary file was left beside the session.
    EXPECT_EQ(std::distance(fs::directory_iterator(path("")), fs::directory_iterator()), 1);
}

// Files that announce no size, or an endless one, are read to their end or
// to a limit, and never abort the tool.
TEST_F(ReplayCli, PipesAreReadToTheirEndAndEndlessFilesStop) {
    const std::string file = session("a.jsonl", 1, 20);
    const std::string fifo = path("pipe.jsonl");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing waits for a reader, so the writer needs its own thread while
    // run() opens the other end. Doing both in one thread would block for good.
    std::thread feeder(
        [&] { std::ofstream(fifo, std::ios::binary) << synth::sessionText(sessions()[0]); });
    const Ran piped = run({"evaluate", fifo});
    feeder.join();
    EXPECT_EQ(piped.code, 0) << piped.err;
    EXPECT_EQ(piped.out, Evaluator::evaluate(sessions(), {}, ClickClassifier{}).summary() + "\n");

    // /dev/zero never reports an end, so just the 4 MiB limit stops the reading.
    const Ran settings = run({"settings", "/dev/zero"});
    EXPECT_EQ(settings.code, exitIncomplete);
    EXPECT_EQ(settings.err, "unreadable: /dev/zero: larger than 4 MiB\n");
    const Ran classifier = run({"evaluate", "--classifier", "/dev/zero", file});
    // The same unreadable file is a usage error when it is a configuration, and an incomplete run
    // when it is the document the command was asked to show.
    EXPECT_EQ(classifier.code, exitUsage);
    EXPECT_EQ(
        classifier.err,
        "clickvane-replay: cannot read classifier configuration /dev/zero: larger than 4 MiB\n");
}

TEST_F(ReplayCli, BadConfigurationFilesStopBeforeAnySession) {
    // A good session, so whatever fails below is due to the configuration file.
    const std::string file = session("a.jsonl", 1, 5);
    const std::string missing = path("missing.json");
    const std::string wrongType = write("wrong.json", R"({"useModel":"yes"})");
    const std::string partialTracker = write("tracker.json", R"({"staleTimeout":5})");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The cases are a missing file, a value of the wrong type, a tracker file with fields left
    // out, a folder in place of a file, and a stray "#" that breaks the JSON. A file that cannot
    // be read says "cannot read"; one that was read but not accepted says "bad".
    const Case cases[] = {
        {{"evaluate", "--classifier", missing, file},
         "clickvane-replay: cannot read classifier configuration " + missing +
             ": No such file or directory\n"},
        {{"decide", "--classifier", wrongType, file},
         "clickvane-replay: bad classifier configuration " + wrongType + ": "},
        {{"train", "--tracker", partialTracker, file},
         "clickvane-replay: bad tracker configuration " + partialTracker + ": "},
        {{"evaluate", "--tracker", path(""), file},
         "clickvane-replay: cannot read tracker configuration " + path("") + ": "},
        {{"evaluate", "--classifier", write("hash.json", R"({"model":{"weights":[]#}})"), file},
         "clickvane-replay: bad classifier configuration " + path("hash.json") +
             ": invalid JSON: "},
    };
    for (const Case& c : cases) {
        const Ran result = run(c.args);
        EXPECT_EQ(result.code, exitUsage) << c.args[1];
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with(c.message)) << result.err;
        // One line means that neither the usage text nor a message about the session follows.
        EXPECT_EQ(linesOf(result.err).size(), 1u) << result.err;
    }
}

TEST(ReplayCliArguments, BadArgumentsExitWithUsage) {
    // The cases cover missing and unknown commands, values that are negative, infinite, out of
    // range or not numbers, options that are unknown, repeated, without a value or from another
    // command, and too few or too many files. The tests create none of these files: arguments must
    // be refused before any file is opened, or the exit code would differ.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"replay"},
        {"evaluate"},
        {"evaluate", "--interval", "-1", "a.jsonl"},
        {"evaluate", "--interval", "soon", "a.jsonl"},
        {"evaluate", "--interval", "inf", "a.jsonl"},
        {"evaluate", "--threshold", "0.9", "a.jsonl"},
        {"evaluate", "--bogus", "a.jsonl"},
        {"evaluate", "a.jsonl", "--tracker"},
        {"train", "--threshold", "1.5", "a.jsonl"},
        {"train", "--threshold", "0.8", "--threshold", "0.9", "a.jsonl"},
        {"decide", "a.jsonl", "b.jsonl"},
        {"synthesize", "--clicks", "5", "out.jsonl"},
        {"synthesize", "--seed", "1", "--clicks", "0", "out.jsonl"},
        {"synthesize", "--seed", "1", "--clicks", "10001", "out.jsonl"},
        {"synthesize", "--seed", "-1", "--clicks", "3", "out.jsonl"},
        {"synthesize", "--seed", "1", "--clicks", "3", "--label", "up", "out.jsonl"},
        {"synthesize", "--seed", "1", "--clicks", "3"},
    };
    for (const auto& args : cases) {
        const Ran result = run(args);
        // back() on an empty vector is undefined, so the first case needs a name of its own.
        const std::string shown = args.empty() ? "(none)" : args.back();
        EXPECT_EQ(result.code, exitUsage) << shown;
        EXPECT_EQ(result.out, "") << shown;
        EXPECT_TRUE(result.err.starts_with("clickvane-replay: ")) << result.err;
        // Bad arguments bring the usage text after the message, unlike a bad configuration file,
        // which gets its one line alone.
        EXPECT_NE(result.err.find("\nUsage: clickvane-replay"), std::string::npos) << result.err;
    }
}

TEST(ReplayCliArguments, HelpSaysWhatEachCommandAndOptionDoes) {
    const Ran result = run({"--help"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.err, "");
    // The spaces are part of the check: descriptions start in the same column for both commands.
    for (const char* line : {
             "  evaluate                    Replays sessions with a click configuration and counts",
             "  synthesize                  Writes a synthetic learn-mode session, the same one",
         }) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
    }
    EXPECT_EQ(run({"help"}).out, result.out);
    EXPECT_EQ(result.out.find("macOS"), std::string::npos);

    const Ran evaluate = run({"evaluate", "--help"});
    EXPECT_EQ(evaluate.code, 0);
    // Samples of the usage line, an option with its value name and the descriptions, so other
    // wording can change without breaking the test.
    for (const char* text :
         {"Usage: clickvane-replay evaluate [OPTIONS] FILE...", "--classifier CONFIG.json",
          "--interval SECONDS", "seconds two clicks may lie apart", "with Linux's decisions"}) {
        EXPECT_NE(evaluate.out.find(text), std::string::npos) << text << "\n" << evaluate.out;
    }
    const Ran synthesize = run({"synthesize", "--help"});
    EXPECT_NE(synthesize.out.find("--label left|right|mixed|none"), std::string::npos)
        << synthesize.out;
}

}  // namespace
}  // namespace clickvane::replay
