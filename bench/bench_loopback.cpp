// get_status through the loopback back-end as a page's bridge makes the call: one HTTP request
// on a kept-alive connection, through the host core and the command dispatch to the controller,
// and its reply read back. The median and 99th percentile of the round trips are printed.

#include "bench/controller_bench_support.hpp"
#include "platform/host/core.hpp"
#include "platform/host/host_config.hpp"
#include "platform/host/loopback_server.hpp"
#include "src/commands/dispatch.hpp"
#include "src/ctl/app.hpp"
#include "src/shell/setup.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

using namespace lumo;

using bench::QuietHost;

// One request and its whole response on a kept-alive connection; false when it broke.
bool round_trip(int fd, const std::string& request, std::string& buffer) {
    // MSG_NOSIGNAL makes a closed connection an error return instead of a SIGPIPE that would end
    // the process. A partial send counts as broken too.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
    buffer.clear();
    std::size_t need = std::string::npos;
    while (true) {
        char chunk[8192];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        // Zero means the server closed the connection and a negative value is an error; either way
        // the response is incomplete.
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        const auto head = buffer.find("\r\n\r\n");
        // The headers can arrive in pieces, so nothing is parsed until their closing blank line is
        // in the buffer.
        if (head == std::string::npos) continue;
        if (need == std::string::npos) {
            const auto at = buffer.find("Content-Length: ");
            // A match beyond the end of the headers would be body text, not the header.
            if (at == std::string::npos || at > head) return false;
            // The total is the headers, the 4 bytes of the blank line and the body: head = 120
            // with a length of 50 needs 174 bytes. The 16 skips the header's name, colon and
            // space, and stoul stops at the line end.
            need = head + 4 + std::stoul(buffer.substr(at + 16));
        }
        // The status code follows the 9 characters of "HTTP/1.1 ". The whole body must be read
        // first, or its rest would be taken for the start of the next response.
        if (buffer.size() >= need) return buffer.compare(9, 3, "200") == 0;
    }
}

void BM_GetStatusOverLoopback(benchmark::State& state) {
    auto server = host::LoopbackServer::start({[](std::string_view path) -> std::optional<host::LoopbackAsset> {
                                                   if (path == "index.html") return host::LoopbackAsset{"text/html", "<p>"};
                                                   return std::nullopt;
                                               },
                                               "default-src 'none'",
                                               {},
                                               0});
    if (!server) {
        state.SkipWithError(server.error().message().c_str());
        return;
    }
    // The core is given a reference to the server, which is declared earlier and so is destroyed
    // later.
    host::Core core(host::lumo_config(), **server);
    auto app = ctl::App::create(std::make_shared<QuietHost>(), Settings{}, {}, [](std::string_view) {});
    commands::Runtime runtime;
    core.set_command_handler(shell::page_command_handler(app, runtime));
    std::promise<void> ready;
    // The core's loop occupies a thread until it is asked to exit, so it gets its own while this
    // one plays the client.
    std::thread loop([&] {
        (void)core.run([&](host::Core&) -> Result<void> {
            ready.set_value();
            return {};
        });
    });
    // No request is sent before the core has called its start callback.
    ready.get_future().wait();

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Without this, Nagle's algorithm could hold back small writes and add waiting to the round
    // trips.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons((*server)->port());
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    const std::string host_line = "Host: 127.0.0.1:" + std::to_string((*server)->port()) + "\r\n";
    const std::string prefix = "/" + (*server)->token() + "/";
    std::string buffer;
    const std::string body = R"({"id":1,"cmd":"get_status","args":{}})";
    const std::string invoke = "POST " + prefix + "invoke HTTP/1.1\r\n" + host_line +
                               "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\n\r\n" + body;
    std::vector<double> micros;
    // The page is fetched once, untimed, on the same connection; this proves the prefix and leaves
    // the connection open for the timed calls.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
        !round_trip(fd, "GET " + prefix + "index.html HTTP/1.1\r\n" + host_line + "\r\n", buffer)) {
        state.SkipWithError("the page did not load");
    } else {
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            if (!round_trip(fd, invoke, buffer)) {
                state.SkipWithError("a round trip failed");
                // Leaves only the loop, so the socket is still closed and the thread joined below.
                break;
            }
            micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
    }
    ::close(fd);
    // The exit request must come before the join, which would otherwise wait for a loop that keeps
    // running. The join itself is required: destroying a joinable thread ends the process.
    core.request_exit(0);
    loop.join();
    bench::report(state, std::move(micros), "get_status over the loopback back-end");
}
// With 5,000 samples, about 50 calls lie above the 99th percentile.
BENCHMARK(BM_GetStatusOverLoopback)->Iterations(5000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
