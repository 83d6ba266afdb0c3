// Event lines from many threads at once: each leaves whole.

#include "src/tests/wall_support.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace lumo::wall {
namespace {

TEST(WriteEvent, EightThreadsOfAThousandEventsWriteOnlyWholeLines) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    EventOut out(fds[1]);
    std::string received;
    std::thread reader([&] {
        char chunk[65536];
        for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) received.append(chunk, static_cast<std::size_t>(n));
    });
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < 8; ++t) {
            writers.emplace_back([&out, t] {
                // Long enough that a torn write would show: about 5 KiB, above the pipe's atomic size.
                const std::string message = std::string(5000, static_cast<char>('a' + t));
                for (int i = 0; i < 1000; ++i) write_event(out, i % 2 == 0 ? Event(Event::Error{message}) : Event(Event::Ended{}));
            });
        }
    }
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);

    std::size_t lines = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = received.find('\n', start)) != std::string::npos; start = end + 1) {
        ++lines;
        const auto event = Event::deserialize(std::string_view(received).substr(start, end - start));
        ASSERT_TRUE(event.has_value()) << "torn line " << lines;
        if (const auto* error = event->get_if<Event::Error>()) {
            ASSERT_EQ(error->message.size(), 5000u);
            ASSERT_EQ(error->message.find_first_not_of(error->message[0]), std::string::npos);
        }
    }
    EXPECT_EQ(start, received.size());
    EXPECT_EQ(lines, 8000u);
}

TEST(WriteEvent, AReaderThatHasGoneIsIgnored) {
    // As the renderer runs: a closed pipe must fail the write, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);
    EventOut out(fds[1]);
    write_event(out, Event::Exited{});
    ::close(fds[1]);
}

} // namespace
} // namespace lumo::wall
