// Command lines as the standard-input reader takes them: line cutting, blanks, bad and unknown
// commands, invalid UTF-8 and the end of input, over a real pipe.

#include "src/tests/wall_support.hpp"
#include "src/wall/command_intake.hpp"
#include "src/wall/stdin_reader.hpp"

#include <gtest/gtest.h>

namespace lumo::wall {
namespace {

TEST(CommandLine, MeaningOfOneLine) {
    const auto status = LineMeaning(Command(Command::Status{}));
    const struct {
        std::string line;
        LineMeaning meaning;
    } cases[] = {
        {R"({"cmd":"status"})", status},
        {" \t{\"cmd\":\"status\"} \v\f", status},
        {"\u3000{\"cmd\":\"status\"}\u00a0", status},  // Unicode white space counts
        {"", SkipLine{}},
        {" \t \u2003 ", SkipLine{}},
        {"garbage", BadLine{"无法解析命令: expected value at line 1 column 1"}},
        {R"({"cmd":"dance"})", BadLine{}},
        {"{\"cmd\":\"status\"}\xff", StopReading{}},
        {"\xc3\x28", StopReading{}},
    };
    for (const auto& c : cases) {
        const LineMeaning got = read_command_line(c.line);
        // An expected BadLine with an empty message is a marker within this table: only the start
        // of the actual message is checked, so the text after the unknown name may vary.
        if (const auto* bad = std::get_if<BadLine>(&c.meaning); bad != nullptr && bad->message.empty()) {
            ASSERT_TRUE(std::holds_alternative<BadLine>(got)) << c.line;
            EXPECT_TRUE(std::get<BadLine>(got).message.starts_with("无法解析命令: unknown variant `dance`")) << c.line;
        } else {
            EXPECT_EQ(got, c.meaning) << c.line;
        }
    }
}

// Owns both ends of the pipe. The read end stays open until destruction, so a reader using it must
// be finished before the Pipe goes out of scope.
class Pipe {
public:
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read_end = fds[0];
        write_end = fds[1];
    }
    ~Pipe() {
        ::close(read_end);
        close_writer();
    }
    // The tests write all their input before anything reads, on the same thread. It has to fit in
    // the pipe's buffer, or this write would block forever.
    void write(std::string_view bytes) { ASSERT_EQ(::write(write_end, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    // Closing the only write end is what gives the reader its end of input. The -1 keeps the
    // destructor from closing the descriptor a second time.
    void close_writer() {
        if (write_end >= 0) ::close(write_end);
        write_end = -1;
    }
    int read_end = -1;
    int write_end = -1;
};

TEST(LineReader, CutsLinesAndKeepsALastLineWithoutLineFeed) {
    Pipe pipe;
    pipe.write("one\r\ntwo\n\r\n\rthree\r\r\nlast");
    pipe.close_writer();
    LineReader reader(pipe.read_end);
    std::vector<std::string> lines;
    while (auto line = reader.next()) lines.push_back(*line);
    // One carriage return directly before the line feed is cut with it, so "\rthree\r\r\n" keeps
    // its first two. A blank line comes back as an empty string, distinct from the nullopt at the
    // end.
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "\rthree\r", "last"}));
    EXPECT_FALSE(reader.next().has_value());
}

// The wakeup is declared before the posted queue because the queue's initializer uses it.
struct ReaderRun {
    testing::EventPipe events;
    std::shared_ptr<window::Wakeup> wakeup = *window::Wakeup::create();
    std::shared_ptr<window::UserQueue<WallUserEvent>> posted = std::make_shared<window::UserQueue<WallUserEvent>>(wakeup);
    std::shared_ptr<CommandQueue> queue = std::make_shared<CommandQueue>();

    // Runs the reader on the calling thread, so once this returns the posts, commands and events
    // can be checked without waiting. The writer is closed first; otherwise the reader would wait
    // for more input after the last line.
    void read(std::string_view input) {
        Pipe pipe;
        pipe.write(input);
        pipe.close_writer();
        stdin_reader(pipe.read_end, WallProxy(posted), queue, events.out);
    }
    // The kinds posted: "pending" or the internal command's variant index.
    std::vector<std::string> posts() {
        std::vector<std::string> out;
        for (auto& e : posted->take_all()) {
            if (std::holds_alternative<CommandsPending>(e)) out.push_back("pending");
            if (auto* c = std::get_if<Command>(&e)) out.push_back(c->get_if<Command::Quit>() ? "quit" : "command");
        }
        return out;
    }
};

TEST(StdinReader, QueuesCommandsAnswersBadLinesAndQuitsAtTheEnd) {
    testing::CapturingSink log;
    ReaderRun run;
    run.read("{\"cmd\":\"status\"}\r\n   \n\ngarbage\n{\"cmd\":\"dance\"}\n[\"pause\"]\n");
    // Six lines go in, but just the status and the pause, here in its array form, post a pending.
    // Blank lines leave no trace, and a bad line is answered and logged without stopping the
    // reader.
    EXPECT_EQ(run.posts(), (std::vector<std::string>{"pending", "pending", "quit"}));
    EXPECT_EQ(run.queue->take_all(), (std::vector<Command>{Command::Status{}, Command::Pause{}}));
    const auto events = run.events.events();
    ASSERT_EQ(events.size(), 2u);
    const std::string garbage = "无法解析命令: expected value at line 1 column 1";
    EXPECT_EQ(events[0], Event(Event::Error{garbage}));
    ASSERT_NE(events[1].get_if<Event::Error>(), nullptr);
    EXPECT_TRUE(events[1].get_if<Event::Error>()->message.starts_with("无法解析命令: unknown variant `dance`"));
    const auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (testing::CapturingSink::Record{log::Level::Warn, "lumo::wall", garbage}));
}

TEST(StdinReader, InvalidUtf8EndsTheReadingLikeTheEndOfInput) {
    ReaderRun run;
    // The pause after the invalid bytes is never queued, and the bytes themselves bring a quit but
    // no error event.
    run.read("{\"cmd\":\"status\"}\n\xfe\xff\n{\"cmd\":\"pause\"}\n");
    EXPECT_EQ(run.posts(), (std::vector<std::string>{"pending", "quit"}));
    EXPECT_EQ(run.queue->take_all(), (std::vector<Command>{Command::Status{}}));
    EXPECT_TRUE(run.events.lines().empty());
}

TEST(StdinReader, StopsQuietlyOnceTheLoopIsGone) {
    ReaderRun run;
    // Closing the posted queue makes the reader's post fail. The status is still found in the
    // command queue because a command is queued before its pending is posted.
    run.posted->close();
    run.read("{\"cmd\":\"status\"}\n{\"cmd\":\"pause\"}\n");
    // The first post failed: the second line was never read.
    EXPECT_EQ(run.queue->take_all(), (std::vector<Command>{Command::Status{}}));
}

} // namespace
} // namespace lumo::wall
