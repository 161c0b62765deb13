/*
 * Covers recordings from single lines to files on disk. A RecordLine is encoded as one line of
 * compact JSON with sorted keys, and parse or read turns such lines back into a Session, which
 * replayOrder then puts in time order. The tests up to the fixture work in memory; those of
 * RecordingFiles share a folder that is emptied around each test. One of them also changes the
 * process's file size limit and signal handling, and has to put both back before it ends.
 */
#include "touch_engine/recording.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "touch_engine/json/json.hpp"
#include "touch_engine/recording_writer.hpp"

namespace clickvane {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

// Dates in the format carry whole seconds in UTC, so a moment of this type survives writing and
// reading unchanged.
const sys_seconds kMoment = sys_days{March / 1 / 2025} + hours{12} + minutes{34} + seconds{56};

// The note is derived from the label, so tests that expect other text in it have to pass the label
// here.
RecordingMeta meta(std::optional<Side> label = Side::right) {
    return {kMoment, 112, SurfaceSize::magicMouse(), Recording::note(label)};
}

// The contact holds awkward values on purpose: a negative zero, a tiny velocity and an angle that
// needs eight digits. Several tests below spell the same values out as JSON text, so a change here
// has to be made there as well.
TouchFrame frameAt(double t, int32_t number = 1) {
    Contact contact{
        3, TouchPhase::touching, 0.7f, 0.4f, -0.0f, 7.038531e-26f, 0.25f, 10.5f, 8, 1.5707964f};
    return {t, number, {contact}};
}

// Gives the raw bytes, so a test can compare what is on disk without going through the parser. A
// file that can't be opened gives an empty string, not an error.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RecordingLines, AreWrittenCompactSortedAndShortest) {
    EXPECT_EQ(
        Recording::encodeLine(RecordLine(meta())),
        R"({"meta":{"created":"2025-03-01T12:34:56Z","familyID":112,"note":"Clickvane label=right",)"
        R"("surface":{"height":90.56,"width":51.52}}})"
        "\n");
    // Keys are sorted by name at each level, which puts appliedSide before systemSide and t last.
    // Sides that are not set are left out altogether, as the next case shows, rather than written
    // as null.
    EXPECT_EQ(
        Recording::encodeLine(RecordLine(ClickRecord{12.5, Side::right, Side::left, Side::left})),
        R"({"click":{"appliedSide":"left","label":"left","systemSide":"right","t":12.5}})"
        "\n");
    EXPECT_EQ(
        Recording::encodeLine(RecordLine(ClickRecord{3, Side::left, std::nullopt, std::nullopt})),
        R"({"click":{"systemSide":"left","t":3}})"
        "\n");
    EXPECT_EQ(Recording::encodeLine(RecordLine()), "{}\n");
}

TEST(RecordingLines, WrittenParsedAndWrittenAgainGiveTheSameBytes) {
    // One line may hold a frame and a click together, and both must survive the trip.
    RecordLine both(frameAt(100.25));
    both.click = ClickRecord{0.1, Side::left, Side::right, std::nullopt};
    for (const RecordLine& line :
         {RecordLine(meta()), RecordLine(frameAt(4567.123456789)), both,
          RecordLine(ClickRecord{1e-7, Side::right, std::nullopt, Side::left})}) {
        std::string text = Recording::encodeLine(line);
        Session session = Recording::parse(text);
        ASSERT_EQ(session.size(), 1u);
        EXPECT_EQ(session[0], line);
        // Comparing the text as well as the values proves that encoding is stable: reading a
        // recording and writing it again changes no byte.
        EXPECT_EQ(Recording::encodeLine(session[0]), text);
        EXPECT_EQ(Recording::decodeLine(text), line);
    }
    // The 32-bit fields come back bit for bit, negative zero included.
    Session session = Recording::parse(Recording::encodeLine(RecordLine(frameAt(1))));
    const Contact& contact = session[0].frame->contacts[0];
    // Zero and negative zero compare equal, so the comparisons of whole lines above would not
    // notice a lost sign.
    EXPECT_TRUE(std::signbit(contact.vx));
    EXPECT_EQ(contact.vy, 7.038531e-26f);
}

TEST(RecordingLines, NonFiniteNumbersAreNotEncodable) {
    EXPECT_THROW(
        Recording::encodeLine(RecordLine(frameAt(std::numeric_limits<double>::quiet_NaN()))),
        json::EncodeError);
    // The same rule holds for a 32-bit field deep inside a contact, not just for the frame's time.
    // The writer relies on this exception to drop a single line, as
    // WriterCreatesTheFolderAndWritesLinesInOrder shows.
    TouchFrame frame = frameAt(1);
    frame.contacts[0].size = std::numeric_limits<float>::infinity();
    EXPECT_THROW(Recording::encodeLine(RecordLine(frame)), json::EncodeError);
}

TEST(RecordingParse, AcceptsWhatTheFormatAllows) {
    const std::string metaLine = Recording::encodeLine(RecordLine(meta()));
    struct Case {
        const char* name;
        std::string text;
        Session expected;
    };
    // Several spellings below must read as this click: sides missing, sides given as null, keys
    // reordered, escaped or mixed with unknown ones.
    ClickRecord bare{2.5, Side::right, std::nullopt, std::nullopt};
    // Integer fields go by value, not by spelling: 0.1e1 is frame 1 and 30e-1 is id 3, while 1.5
    // is refused in the next test. In the last case -1e-400 underflows to zero; the comparison
    // takes both zeros alike, so it shows that the line is read but not which sign it gets.
    Case cases[] = {
        {"only the meta line", metaLine, {RecordLine(meta())}},
        {"blank and space-only lines, no final LF",
         "\n\n  \n" + metaLine + "   \n\n" + R"({"click":{"systemSide":"right","t":2.5}})",
         {RecordLine(meta()), RecordLine(bare)}},
        {"an empty object", "{}\n", {RecordLine()}},
        {"null optional sides",
         R"({"click":{"appliedSide":null,"label":null,"systemSide":"right","t":2.5}})",
         {RecordLine(bare)}},
        {"keys in any order, unknown keys anywhere",
         R"({"extra":[1,{"a":2}],"click":{"t":2.5,"why":"x","systemSide":"right"},"meta":{"surface":{"width":51.52,"depth":1,"height":90.56},"note":"Clickvane label=right","familyID":112,"created":"2025-03-01T12:34:56Z"},"frame":{"timestamp":1,"frame":1,"contacts":[{"y":0.4,"x":0.7,"vy":7.038531e-26,"vx":-0,"size":0.25,"phase":4,"minorAxis":8,"majorAxis":10.5,"id":3,"angle":1.5707964,"z":0}],"device":7}})"
         "\n",
         {[&] {
             RecordLine line(meta());
             line.frame = frameAt(1);
             line.click = bare;
             return line;
         }()}},
        {"one key out of its written place",
         R"({"frame":{"contacts":[{"angle":1.5707964,"majorAxis":10.5,"minorAxis":8,"phase":4,"size":0.25,"vx":-0,"vy":7.038531e-26,"x":0.7,"y":0.4,"id":3}],"timestamp":1,"frame":1}})"
         "\n",
         {RecordLine(frameAt(1))}},
        {"a byte-order mark before the first line",
         "\xEF\xBB\xBF" + metaLine,
         {RecordLine(meta())}},
        {"keys matched after unescaping, at every level",
         R"({"cl\u0069ck":{"systemSide":"right","\u0074":2.5}})"
         "\n"
         R"({"fr\u0061me":{"timestamp":1,"frame":1,"contacts":[{"\u0079":0.4,"x":0.7,"vy":7.038531e-26,"vx":-0,"size":0.25,"phase":4,"minorAxis":8,"majorAxis":10.5,"id":3,"angle":1.5707964}]}})",
         {RecordLine(bare), RecordLine(frameAt(1))}},
        {"whole numbers in any form in integer fields",
         R"({"frame":{"timestamp":1,"frame":0.1e1,"contacts":[{"y":0.4,"x":0.7,"vy":7.038531e-26,"vx":-0,"size":0.25,"phase":4.0,"minorAxis":8,"majorAxis":10.5,"id":30e-1,"angle":1.5707964}]}})",
         {RecordLine(frameAt(1))}},
        {"a time too small for a double reads as the nearest value",
         R"({"click":{"systemSide":"left","t":-1e-400}})",
         {RecordLine(ClickRecord{-0.0, Side::left, {}, {}})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Recording::parse(c.text), c.expected);
    }
}

TEST(RecordingParse, AnyInvalidLineMakesTheSessionUnreadable) {
    const std::string metaLine = Recording::encodeLine(RecordLine(meta()));
    const std::string clickLine = R"({"click":{"systemSide":"left","t":1}})";
    // The cases fall into missing fields, values outside their set or range, text that isn't one
    // JSON object, and whitespace other than spaces. 3000000000, for example, is above the 32-bit
    // maximum of 2147483647, and 30 February has the right form but is no date. A lone tab or
    // carriage return doesn't count as a blank line.
    const char* badLines[] = {
        R"({"click":{"t":1}})",
        R"({"click":{"systemSide":"left"}})",
        R"({"click":{"systemSide":"Left","t":1}})",
        R"({"click":{"label":"up","systemSide":"left","t":1}})",
        R"({"meta":{"created":"2025-03-01T12:34:56Z","familyID":112,"note":"n"}})",
        R"({"meta":{"created":"2025-02-30T12:34:56Z","familyID":112,"note":"n","surface":{"height":1,"width":1}}})",
        R"({"meta":{"created":"2025-03-01T12:34:56+00:00","familyID":112,"note":"n","surface":{"height":1,"width":1}}})",
        R"({"meta":{"created":"2025-03-01T12:34:56Z","familyID":3000000000,"note":"n","surface":{"height":1,"width":1}}})",
        R"({"frame":{"contacts":[],"frame":1}})",
        R"({"click":{"systemSide":"left","t":1}} {"click":{"systemSide":"left","t":2}})",
        R"({"click":{"systemSide":"left","t":1}}})",
        R"([])",
        R"({"click":{"systemSide":"left","t":1})",
        "\r",
        "\t",
        " {} x",
        // Malformed JSON is refused before any of it is read.
        R"({"frame":{"contacts":[{"angle":0,"id":1,"majorAxis":1,"minorAxis":1,"phase":4,"size":1,"vx":4,"":],"vy":5,"x":0,"y":0}],"frame":1,"timestamp":1}})",
        R"({"click":{"systemSide":"left","t":01}})",
        R"({"click":{"systemSide":"left","t":1.}})",
        R"({"extra":[],},"click":{"systemSide":"left","t":1}})",
        R"({"extra":[1,],"click":{"systemSide":"left","t":1}})",
        "\xEF\xBB\xBF{}",  // a byte-order mark only counts at the start of the file
        // Numbers that do not fit their field.
        R"({"click":{"systemSide":"left","t":1e400}})",
        R"({"frame":{"contacts":[],"frame":1.5,"timestamp":1}})",
    };
    for (const char* bad : badLines) {
        SCOPED_TRACE(bad);
        std::string text = metaLine + "\n" + bad + "\n" + clickLine + "\n";
        try {
            Recording::parse(text);
            ADD_FAILURE() << "parsed";
        } catch (const json::DecodeError& error) {
            // With a start position of 0, rfind matches only at the front, so the message has to
            // begin with the line number.
            EXPECT_EQ(std::string(error.what()).rfind("line 3: ", 0), 0u) << error.what();
        }
    }
}

TEST(RecordingParse, RefusesFramesWithMoreContactsThanAnySensor) {
    // frameAt already brings one contact, so the loop adds contacts - 1 more. The added ones get
    // ids from 101 up, which keeps them distinct from each other and from the first contact's 3.
    auto frameLine = [](int contacts) {
        TouchFrame frame = frameAt(1);
        for (int32_t id = 1; id < contacts; ++id) {
            frame.contacts.push_back(frame.contacts.front());
            frame.contacts.back().id = id + 100;
        }
        return Recording::encodeLine(RecordLine(frame));
    };
    // 64 contacts are the most that parse accepts in one frame, and one more makes the line
    // unreadable.
    EXPECT_EQ(Recording::parse(frameLine(64)).front().frame->contacts.size(), 64u);
    EXPECT_THROW(Recording::parse(frameLine(65)), json::DecodeError);
}

// A write cut short by a crash leaves an unterminated last line: only that
// line is lost. The same damage anywhere else still fails the session.
TEST(RecordingParse, DropsOnlyAnUnterminatedBrokenLastLine) {
    const std::string metaLine = Recording::encodeLine(RecordLine(meta()));
    const std::string frameLine = Recording::encodeLine(RecordLine(frameAt(1)));
    // Half of the line ends inside the contact object, so the piece is neither valid JSON nor
    // closed by a line feed.
    const std::string cut = frameLine.substr(0, frameLine.size() / 2);

    EXPECT_EQ(Recording::parse(metaLine + frameLine + cut),
              (Session{RecordLine(meta()), RecordLine(frameAt(1))}));
    EXPECT_EQ(Recording::parse(metaLine + cut), Session{RecordLine(meta())});
    // A line feed after the cut marks the line as finished, so the damage can no longer pass for a
    // write that stopped early.
    EXPECT_THROW(Recording::parse(metaLine + cut + "\n"), json::DecodeError);
    EXPECT_THROW(Recording::parse(metaLine + cut + "\n" + frameLine), json::DecodeError);
}

// A write cut short that later lines followed (what a full disk left behind)
// costs only the cut line: the whole one after it on the same line is kept.
TEST(RecordingParse, KeepsTheWholeLineThatFollowsACutOne) {
    const std::string metaLine = Recording::encodeLine(RecordLine(meta()));
    const ClickRecord click{1.5, Side::left, Side::right, std::nullopt};
    const std::string lines[] = {Recording::encodeLine(RecordLine(frameAt(1))),
                                 Recording::encodeLine(RecordLine(click)), metaLine};
    // Entry i is what entry i of lines parses to; the loops below depend on both arrays keeping
    // the same order.
    const Session whole[] = {Session{RecordLine(frameAt(1))}, Session{RecordLine(click)},
                             Session{RecordLine(meta())}};
    // All nine pairs of kinds are tried, so finding where the whole line starts can't depend on
    // which kind was cut or on which one follows.
    for (size_t cutOne = 0; cutOne < 3; ++cutOne) {
        for (size_t next = 0; next < 3; ++next) {
            SCOPED_TRACE(std::to_string(cutOne) + " then " + std::to_string(next));
            const std::string cut = lines[cutOne].substr(0, lines[cutOne].size() / 2);
            // The cut piece leaves no entry of its own. The frame at the end proves that parsing
            // goes on as usual after the repaired line.
            Session expected{RecordLine(meta())};
            expected.push_back(whole[next].front());
            expected.push_back(RecordLine(frameAt(2)));
            EXPECT_EQ(Recording::parse(metaLine + cut + lines[next] +
                                       Recording::encodeLine(RecordLine(frameAt(2)))),
                      expected);
        }
    }
    // Two whole lines run together are not a cut one.
    EXPECT_THROW(Recording::parse(metaLine + lines[0].substr(0, lines[0].size() - 1) + lines[1]),
                 json::DecodeError);
}

TEST(RecordingReplay, SortsByTimeThenFileOrderAndSkipsOtherLines) {
    RecordLine frameAndClick(frameAt(3, 30));
    frameAndClick.click = ClickRecord{0.5, Side::left, std::nullopt, std::nullopt};
    Session session{
        RecordLine(frameAt(2, 20)),  // 0
        RecordLine(meta()),          // 1
        RecordLine(),                // 2
        RecordLine(
            ClickRecord{2, Side::right, Side::right, std::nullopt}),  // 3: same time as line 0
        frameAndClick,               // 4: replays as its frame at 3
        RecordLine(frameAt(1, 10)),  // 5
        RecordLine(ClickRecord{1.5, Side::left, std::nullopt, std::nullopt}),  // 6
    };
    // Steps point into the session rather than hold copies, as the address checks below show, so
    // the session has to outlive them and stay unchanged.
    std::vector<ReplayStep> steps = Recording::replayOrder(session);
    std::vector<size_t> order;
    for (const ReplayStep& step : steps) {
        order.push_back(step.line);
        // Exactly one of the two pointers is set in each step.
        EXPECT_NE(step.frame == nullptr, step.click == nullptr);
        const RecordLine& line = session[step.line];
        EXPECT_EQ(step.frame, line.frame ? &*line.frame : nullptr);
        EXPECT_EQ(step.click, line.frame || !line.click ? nullptr : &*line.click);
    }
    EXPECT_EQ(order, (std::vector<size_t>{5, 6, 0, 3, 4}));
    EXPECT_TRUE(steps.back().frame);
}

TEST(RecordingReplay, SurfaceIsTheFirstMetaLinesOrTheMagicMouses) {
    RecordingMeta small = meta();
    small.surface = {40, 70};
    // The first meta line counts even when a frame comes before it, and later ones are ignored.
    // Without any, the Magic Mouse size is the fallback.
    EXPECT_EQ(Recording::surface({RecordLine(frameAt(1)), RecordLine(small), RecordLine(meta())}),
              small.surface);
    EXPECT_EQ(Recording::surface({RecordLine(frameAt(1))}), SurfaceSize::magicMouse());
}

TEST(RecordingNames, DatesFileNamesAndNotes) {
    EXPECT_EQ(Recording::formatDate(kMoment), "2025-03-01T12:34:56Z");
    EXPECT_EQ(Recording::formatDate(sys_seconds{}), "1970-01-01T00:00:00Z");
    // The third moment is the last second of a leap day, where a slip in the day or the time would
    // carry over into March.
    for (sys_seconds moment :
         {kMoment, sys_seconds{}, sys_seconds{sys_days{February / 29 / 2024} + seconds{86399}}}) {
        EXPECT_EQ(Recording::parseDate(Recording::formatDate(moment)), moment);
    }
    // Parsing takes just the form that formatDate writes: fixed widths, capital T and Z, no
    // fraction and no sign. Ranges are checked as well, so month 13, hour 24, second 60 and 29
    // February of a common year are refused.
    for (const char* bad : {"2025-03-01T12:34:56", "2025-03-01 12:34:56Z", "2025-03-01t12:34:56z",
                            "2025-3-01T12:34:56Z", "2025-13-01T12:34:56Z", "2023-02-29T12:34:56Z",
                            "2025-03-01T24:00:00Z", "2025-03-01T12:60:00Z", "2025-03-01T12:34:60Z",
                            "2025-03-01T12:34:56.5Z", "+025-03-01T12:34:56Z"}) {
        EXPECT_FALSE(Recording::parseDate(bad)) << bad;
    }
    // Year 10000 needs five digits and would break the fixed width, so it is an error rather than
    // a date that can't be read back.
    EXPECT_THROW(Recording::formatDate(sys_days{year{10000} / 1 / 1}), json::EncodeError);

    // Colons of the time become hyphens in the file name. A missing label reads "unlabelled" there
    // but "none" in the note.
    EXPECT_EQ(Recording::fileName(kMoment, Side::right), "2025-03-01T12-34-56Z-right.jsonl");
    EXPECT_EQ(Recording::fileName(kMoment, std::nullopt), "2025-03-01T12-34-56Z-unlabelled.jsonl");
    EXPECT_EQ(Recording::note(Side::left), "Clickvane label=left");
    EXPECT_EQ(Recording::note(std::nullopt), "Clickvane label=none");
}

// Gives each test an empty place on disk. SetUp clears the folder without creating it, so a test
// can check that the writer makes it, and those that need it earlier create it themselves. The
// process id in the name keeps test processes running at the same time apart.
class RecordingFiles : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::path(testing::TempDir()) / ("recordings-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_F(RecordingFiles, WriterCreatesTheFolderAndWritesLinesInOrder) {
    fs::path url = folder_ / "deep" / Recording::fileName(kMoment, Side::right);
    RecordingWriter writer(url, meta());
    EXPECT_EQ(writer.url(), url);
    // The constructor itself writes the meta line, and it is in the file before any call to write,
    // so even a recording that ends at once is readable.
    EXPECT_EQ(slurp(url), Recording::encodeLine(RecordLine(meta())));  // before any other write

    writer.write(RecordLine(frameAt(1)));
    // An infinite time can't be encoded. Only this line is lost: the click after it must still
    // arrive.
    writer.write(RecordLine(frameAt(std::numeric_limits<double>::infinity())));  // dropped
    ClickRecord click{1.01, Side::left, Side::right, std::nullopt};
    writer.write(RecordLine(click));
    writer.close();
    writer.write(RecordLine(frameAt(2)));  // after close: dropped
    // Closing twice has to be harmless.
    writer.close();

    EXPECT_EQ(Recording::read(url),
              (Session{RecordLine(meta()), RecordLine(frameAt(1)), RecordLine(click)}));
}

TEST_F(RecordingFiles, SecondRecordingWithTheSameNameGetsItsOwn) {
    fs::path url = folder_ / Recording::fileName(kMoment, Side::left);
    RecordingWriter first(url, meta(Side::left));
    first.write(RecordLine(frameAt(1)));
    RecordingWriter second(url, meta(Side::left));
    RecordingWriter third(url, meta(Side::left));
    // The first file is never overwritten. Numbering starts at 2, and url() tells the name really
    // used, which is why callers should ask for it instead of keeping the path they passed in.
    EXPECT_EQ(second.url(), folder_ / "2025-03-01T12-34-56Z-left-2.jsonl");
    EXPECT_EQ(third.url(), folder_ / "2025-03-01T12-34-56Z-left-3.jsonl");
    // The first writer is still open here, so the meta line and the frame must reach the file
    // without waiting for close.
    EXPECT_EQ(Recording::read(url).size(), 2u);
    EXPECT_EQ(Recording::read(second.url()), Session{RecordLine(meta(Side::left))});
}

TEST_F(RecordingFiles, ErrorsNameThePath) {
    fs::create_directories(folder_);
    // A regular file stands where the writer needs a folder, so creating the folder has to fail.
    std::ofstream(folder_ / "file") << "x";
    try {
        RecordingWriter writer(folder_ / "file" / "a.jsonl", meta());
        ADD_FAILURE() << "created";
    } catch (const fs::filesystem_error& error) {
        EXPECT_NE(std::string(error.what()).find((folder_ / "file").string()), std::string::npos)
            << error.what();
    }
    // A directory is tried as well as a missing file, because on Linux it can be opened for
    // reading and only fails at the read itself. Both must end in an error with the path and a
    // code, not in an empty session.
    for (const fs::path& path : {folder_ / "missing.jsonl", folder_}) {
        try {
            Recording::read(path);
            ADD_FAILURE() << "read " << path;
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.path1(), path);
            EXPECT_NE(error.code(), std::error_code());
        }
    }
}

// A pipe or a character device announces no size: it is read to its end.
TEST_F(RecordingFiles, ReadsPipesToTheirEnd) {
    fs::create_directories(folder_);
    const fs::path fifo = folder_ / "pipe.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string text;
    Session expected;
    // A line is about 170 bytes, so the text comes to some 340 KB against the 64 KiB a Linux pipe
    // holds by default. The reader therefore needs many reads to get it all.
    for (int i = 0; i < 2000; ++i) {  // more than one pipe buffer
        expected.emplace_back(frameAt(i));
        text += Recording::encodeLine(expected.back());
    }
    // Writing needs its own thread: opening a FIFO blocks until the other end is opened, and a
    // full pipe blocks until someone reads. The temporary stream is destroyed at the end of the
    // statement, which closes the pipe and gives the reader its end of file.
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
    EXPECT_EQ(Recording::read(fifo), expected);
    writer.join();
}

// Only the user can read a recording or list the folders it was made in.
TEST_F(RecordingFiles, RecordingsAndTheFoldersMadeForThemArePrivate) {
    fs::create_directories(folder_);
    // Set explicitly, since the mode create_directories gives depends on the umask. It has to
    // differ from 0700 for the last check to show that the writer left it alone.
    ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
    RecordingWriter writer(folder_ / "new" / "a.jsonl", meta());
    struct stat info {};
    ASSERT_EQ(::stat(writer.url().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((folder_ / "new").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(folder_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);  // a folder that was there is left as it is
}

// A FIFO named like a recording among the found ones: refused at once, never
// waited on (nobody writes to it).
TEST_F(RecordingFiles, AFoundRecordingIsOnlyARegularFile) {
    fs::create_directories(folder_);
    const fs::path fifo = folder_ / "pipe.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Recording::read accepts a FIFO, as the test above shows; readFound differs by refusing what
    // isn't a regular file. Should it wait for a writer instead, this test would hang rather than
    // fail.
    try {
        Recording::readFound(fifo);
        ADD_FAILURE() << "read";
    } catch (const fs::filesystem_error& error) {
        // Error codes compare by category as well as number, so EINVAL has to be reported in the
        // generic category.
        EXPECT_EQ(error.code(), std::error_code(EINVAL, std::generic_category()));
    }
    RecordingWriter writer(folder_ / "a.jsonl", meta());
    EXPECT_EQ(Recording::readFound(writer.url()), Session{RecordLine(meta())});
}

// A full disk, stood in for by a file size limit: the write that fails is cut
// back off, the recording stops, and what was written reads back whole.
TEST_F(RecordingFiles, AFailedWriteEndsTheRecordingAtItsLastWholeLine) {
    const std::string metaLine = Recording::encodeLine(RecordLine(meta()));
    const std::string frameLine = Recording::encodeLine(RecordLine(frameAt(1)));
    // Created before the limit is lowered, so the meta line is already in the file and counts
    // towards the size.
    RecordingWriter writer(folder_ / "full.jsonl", meta());

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);  // report EFBIG instead of a signal
    rlimit limited = saved;
    // Room for the meta line and one and a half frames: the first frame fits, and the second runs
    // into the limit halfway, which leaves a piece to cut off. Lowering only the soft limit lets
    // the process raise it again afterwards.
    limited.rlim_cur = metaLine.size() + frameLine.size() + frameLine.size() / 2;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Results are kept and checked only after the limit and the signal handler are restored. A
    // failed assertion in between would leave the test early with both still changed for the tests
    // that follow.
    const bool first = writer.write(RecordLine(frameAt(1)));
    const bool second = writer.write(RecordLine(frameAt(2)));
    const bool third = writer.write(RecordLine(frameAt(3)));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_FALSE(third);  // stopped: nothing follows the cut
    EXPECT_NE(writer.failure().find("full.jsonl: File too large"), std::string::npos)
        << writer.failure();
    // The half frame that fitted is gone again, so the file ends in a line feed and a reader needs
    // no leniency.
    EXPECT_EQ(slurp(writer.url()), metaLine + frameLine);
}

// Lines written from several threads at once each reach the file whole, and
// a close racing with them leaves no torn line behind.
TEST_F(RecordingFiles, ConcurrentWritesAndCloseKeepLinesWhole) {
    constexpr int kThreads = 4, kLines = 300;
    // The first round lets the threads finish and can demand an exact count; the second closes
    // while they may still be writing, so only an upper bound is certain.
    for (bool closeMidway : {false, true}) {
        RecordingWriter writer(folder_ / "threads.jsonl", meta());
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            // The loop counter is captured by value because it moves on while the thread runs. The
            // writer is captured by reference and must outlive the threads, which the joins below
            // ensure.
            threads.emplace_back([&writer, i] {
                for (int n = 0; n < kLines; ++n)
                    writer.write(RecordLine(frameAt(n, i)));
            });
        }
        if (closeMidway) writer.close();
        for (std::thread& thread : threads)
            thread.join();
        writer.close();
        std::string text = slurp(writer.url());
        // Checked separately because parse silently drops a broken last line without a line feed
        // and would hide a torn end. Torn lines elsewhere make parse throw or lower the count.
        EXPECT_EQ(text.back(), '\n');
        size_t lines = Recording::parse(text).size();
        if (closeMidway) {
            EXPECT_LE(lines, size_t{1 + kThreads * kLines});
        } else {
            // The total is the meta line plus 4 * 300 frames, 1201 lines.
            EXPECT_EQ(lines, size_t{1 + kThreads * kLines});
        }
        // Frees the name, so the second round's writer starts with a new threads.jsonl.
        fs::remove(writer.url());
    }
}

}  // namespace
}  // namespace clickvane
