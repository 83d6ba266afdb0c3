#pragma once
// A plain HTTP/1.1 client over a socket, for tests of the loopback server that need to send what
// a browser never would (a foreign Host, no token, a body that is never sent).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumo::host::testing {

#if defined(LUMO_SANITIZED)
inline constexpr std::chrono::seconds client_patience{120};
#else
inline constexpr std::chrono::seconds client_patience{30};
#endif

struct HttpResponse {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

class Connection {
public:
    explicit Connection(std::uint16_t port, const char* address = "127.0.0.1", int receive_buffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receive_buffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &to.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connected() const { return connected_; }

    bool send(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Reads until `done(bytes so far)`, the end of the stream or the patience runs out; false
    // only for the last.
    template <class Done>
    bool read_until(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + client_patience;
        while (!done(received_)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[65536];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                closed_ = true;
                return true;
            }
            received_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    bool read_to_end() {
        return read_until([](const std::string&) { return false; }) && closed_;
    }
    bool closed() const { return closed_; }
    const std::string& received() const { return received_; }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string received_;
};

inline std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

inline std::optional<HttpResponse> parse_response(const std::string& raw) {
    const auto head_end = raw.find("\r\n\r\n");
    if (head_end == std::string::npos || raw.size() < 12) return std::nullopt;
    HttpResponse out;
    out.status = std::stoi(raw.substr(9, 3));
    std::size_t at = raw.find("\r\n") + 2;
    while (at < head_end) {
        const auto end = raw.find("\r\n", at);
        const std::string line = raw.substr(at, end - at);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            out.headers[lower(line.substr(0, colon))] = value;
        }
        at = end + 2;
    }
    std::string body = raw.substr(head_end + 4);
    if (lower(out.headers["transfer-encoding"]) == "chunked") {
        std::string plain;
        std::size_t p = 0;
        while (p < body.size()) {
            const auto eol = body.find("\r\n", p);
            if (eol == std::string::npos) break;
            const std::size_t size = std::stoul(body.substr(p, eol - p), nullptr, 16);
            if (size == 0) break;
            plain += body.substr(eol + 2, size);
            p = eol + 2 + size + 2;
        }
        body = std::move(plain);
    }
    out.body = std::move(body);
    return out;
}

struct Request {
    std::string method = "GET";
    std::string path;
    std::optional<std::string> host;  // default 127.0.0.1:<port>
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    std::optional<std::string> content_type = "application/json";
};

inline std::string request_text(const Request& r, std::uint16_t port) {
    std::string text = r.method + " " + r.path + " HTTP/1.1\r\n";
    text += "Host: " + r.host.value_or("127.0.0.1:" + std::to_string(port)) + "\r\n";
    for (const auto& [name, value] : r.headers) text += name + ": " + value + "\r\n";
    if (r.body) {
        if (r.content_type) text += "Content-Type: " + *r.content_type + "\r\n";
        text += "Content-Length: " + std::to_string(r.body->size()) + "\r\n";
    }
    text += "Connection: close\r\n\r\n";
    if (r.body) text += *r.body;
    return text;
}

// One request on its own connection, read to its end.
inline std::optional<HttpResponse> fetch(std::uint16_t port, const Request& r) {
    Connection c(port);
    if (!c.connected() || !c.send(request_text(r, port)) || !c.read_to_end()) return std::nullopt;
    return parse_response(c.received());
}

} // namespace lumo::host::testing
