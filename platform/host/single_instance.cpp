#include "platform/host/single_instance.hpp"

#include "platform/host/host_log.hpp"
#include "platform/host/single_instance_dir.hpp"
#include "platform/sys/log.hpp"
#include "platform/sys/unique_fd.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <glib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace lumo::host {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long the owner gives one connection to deliver its message: a peer that stalls must not
// hold the socket for the starts behind it.
constexpr auto read_timeout = 5s;
// How long a second start keeps trying to reach the owner (which may be between taking the lock
// and listening, or busy before it serves) before it gives up.
constexpr auto claim_timeout = 20s;
constexpr char ack_byte = 'k';

std::string errno_text() { return std::strerror(errno); }

int ms_until(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// Waits until `fd` is ready for `events`; false at the deadline, on an error, or when `wake`
// (if any) becomes readable first.
bool wait_ready(int fd, short events, Clock::time_point deadline, int wake = -1) {
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
        const int n = ::poll(fds, wake >= 0 ? 2 : 1, ms_until(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (wake >= 0 && (fds[1].revents & POLLIN) != 0) return false;
        return true;
    }
}

Result<std::string> read_exact(int fd, std::size_t size, Clock::time_point deadline, int wake) {
    std::string out(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        if (!wait_ready(fd, POLLIN, deadline, wake)) return fail("读取超时");
        const ssize_t n = ::recv(fd, out.data() + done, size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("读取失败: " + errno_text());
        if (n == 0) return fail("消息不完整");
        done += static_cast<std::size_t>(n);
    }
    return out;
}

Result<void> write_all(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        if (!wait_ready(fd, POLLOUT, deadline)) return fail("发送超时");
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("发送失败: " + errno_text());
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) return fail("单实例套接字路径太长: " + text);
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// Hands the frame to the owner and waits for its acknowledgement.
Result<void> forward(const sockaddr_un& address, std::string_view frame, Clock::time_point deadline) {
    sys::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fail("创建套接字失败: " + errno_text());
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return fail("连接失败: " + errno_text());
    }
    if (auto sent = write_all(fd.get(), frame, deadline); !sent) return sent;
    auto ack = read_exact(fd.get(), 1, deadline, -1);
    if (!ack) return std::unexpected(std::move(ack.error()));
    if ((*ack)[0] != ack_byte) return fail("应答不对");
    return {};
}

} // namespace

struct SingleInstance::Owner {
    std::filesystem::path socket_path;
    sys::UniqueFd lock;
    sys::UniqueFd listener;
    sys::UniqueFd wake;
    std::thread thread;
    std::mutex mutex;
    std::deque<SecondStart> queue;
    GSource* source = nullptr;
    std::function<void(SecondStart)> on_second_start;

    ~Owner() {
        if (thread.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wake.get(), &one, sizeof one);
            thread.join();
        }
        if (source != nullptr) {
            g_source_destroy(source);
            g_source_unref(source);
        }
        // The socket goes while the lock is still held, so no new owner's socket is removed.
        ::unlink(socket_path.c_str());
    }

    void listen_loop() {
        for (;;) {
            pollfd fds[2] = {{listener.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
            const int n = ::poll(fds, 2, -1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || (fds[1].revents & POLLIN) != 0) return;
            if ((fds[0].revents & POLLIN) == 0) continue;
            sys::UniqueFd conn(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!conn) continue;
            if (auto message = receive(conn.get())) {
                post(std::move(*message));
            } else {
                log::warn(log_target, "丢弃发到单实例套接字的消息: {}", message.error().message());
            }
        }
    }

    Result<SecondStart> receive(int fd) {
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return fail("无法确认对方身份: " + errno_text());
        if (peer.uid != ::getuid()) return fail(fmt::format("来自其他用户 (uid {})", peer.uid));
        const auto deadline = Clock::now() + read_timeout;
        auto header = read_exact(fd, second_start_header_size, deadline, wake.get());
        if (!header) return std::unexpected(std::move(header.error()));
        auto payload_size = second_start_payload_size(*header);
        if (!payload_size) return std::unexpected(std::move(payload_size.error()));
        auto payload = read_exact(fd, *payload_size, deadline, wake.get());
        if (!payload) return std::unexpected(std::move(payload.error()));
        auto message = decode_second_start(*payload);
        if (!message) return message;
        // The second start may already have given up waiting; it is told nothing more either way.
        [[maybe_unused]] const ssize_t n = ::send(fd, &ack_byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        return message;
    }

    void post(SecondStart message) {
        {
            std::lock_guard guard(mutex);
            queue.push_back(std::move(message));
        }
        // Wakes the main context; safe from any thread.
        g_source_set_ready_time(source, 0);
    }

    void deliver() {
        std::deque<SecondStart> ready;
        {
            std::lock_guard guard(mutex);
            ready.swap(queue);
        }
        for (auto& message : ready) on_second_start(std::move(message));
    }
};

namespace {

struct DeliverySource {
    GSource base;
    SingleInstance::Owner* owner;
};

gboolean dispatch_delivery(GSource* source, GSourceFunc, gpointer) {
    g_source_set_ready_time(source, -1);
    reinterpret_cast<DeliverySource*>(source)->owner->deliver();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs delivery_funcs{nullptr, nullptr, dispatch_delivery, nullptr, nullptr, nullptr};

Result<std::unique_ptr<SingleInstance::Owner>> become_owner(sys::UniqueFd lock, const std::filesystem::path& path,
                                                            const sockaddr_un& address) {
    auto owner = std::make_unique<SingleInstance::Owner>();
    owner->lock = std::move(lock);
    // Whatever is there was left by an owner that died: we hold the lock now.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail("无法移除旧的单实例套接字: " + errno_text());
    owner->listener.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!owner->listener) return fail("创建套接字失败: " + errno_text());
    if (::bind(owner->listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return fail("绑定单实例套接字失败: " + errno_text());
    }
    owner->socket_path = path;
    if (::listen(owner->listener.get(), 64) != 0) return fail("监听单实例套接字失败: " + errno_text());
    owner->wake.reset(::eventfd(0, EFD_CLOEXEC));
    if (!owner->wake) return fail("创建 eventfd 失败: " + errno_text());
    return owner;
}

} // namespace

SingleInstance::SingleInstance(std::unique_ptr<Owner> owner) : owner_(std::move(owner)) {}
SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;
SingleInstance& SingleInstance::operator=(SingleInstance&&) noexcept = default;
SingleInstance::~SingleInstance() = default;

Result<SingleInstance> SingleInstance::claim(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
    auto folder = single_instance_dir();
    if (!folder) return std::unexpected(std::move(folder.error()));
    return claim_in(*folder, args, cwd);
}

Result<SingleInstance> SingleInstance::claim_in(const std::filesystem::path& folder,
                                                const std::vector<std::string>& args,
                                                const std::filesystem::path& cwd) {
    auto frame = encode_second_start({args, cwd.string()});
    if (!frame) return std::unexpected(std::move(frame.error()));
    const std::filesystem::path socket_path = folder / "instance.sock";
    auto address = socket_address(socket_path);
    if (!address) return std::unexpected(std::move(address.error()));
    const std::filesystem::path lock_path = folder / "instance.lock";
    sys::UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) return fail(fmt::format("打开单实例锁失败 {}: {}", lock_path.string(), errno_text()));

    const auto deadline = Clock::now() + claim_timeout;
    Error last("没有应答");
    for (;;) {
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
            auto owner = become_owner(std::move(lock), socket_path, *address);
            if (!owner) return std::unexpected(std::move(owner.error()));
            return SingleInstance(std::move(*owner));
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return fail("单实例锁失败: " + errno_text());
        auto sent = forward(*address, *frame, deadline);
        if (sent) return SingleInstance(nullptr);
        last = std::move(sent.error());
        if (Clock::now() >= deadline) return std::unexpected(std::move(last).context("已在运行的 Lumo 没有应答"));
        // The owner holds the lock but does not listen yet, or has just died: look again shortly.
        std::this_thread::sleep_for(20ms);
    }
}

void SingleInstance::serve(std::function<void(SecondStart)> on_second_start) {
    if (owner_ == nullptr || owner_->thread.joinable()) return;
    owner_->on_second_start = std::move(on_second_start);
    GSource* source = g_source_new(&delivery_funcs, sizeof(DeliverySource));
    reinterpret_cast<DeliverySource*>(source)->owner = owner_.get();
    g_source_set_name(source, "lumo single instance");
    g_source_attach(source, g_main_context_get_thread_default());
    owner_->source = source;
    owner_->thread = std::thread([owner = owner_.get()] { owner->listen_loop(); });
}

} // namespace lumo::host
