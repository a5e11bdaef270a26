#pragma once
// A TCP server on 127.0.0.1 for socket-level tests: it accepts connections one
// after another and runs a script on each.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace vorn::test::support {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Accepts connections one after another and runs the script on each; the
// script's index counts connections from 0. Stopping shuts every socket down,
// so a script blocked in a read or write returns and nothing outlives a test.
class ScriptedSocketServer {
public:
    using Script = std::function<void(tcp::socket&, int)>;

    // A receive buffer size, when given, is fixed on every accepted socket: the
    // kernel then does not grow it, so a script that stops reading stalls its
    // peer's writes after a known amount instead of whenever the kernel's
    // buffer tuning gives up.
    explicit ScriptedSocketServer(Script script, int receive_buffer_bytes = 0)
        : acceptor_(ctx_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)), script_(std::move(script)) {
        if (receive_buffer_bytes > 0) acceptor_.set_option(asio::socket_base::receive_buffer_size(receive_buffer_bytes));
        thread_ = std::thread([this] { run(); });
    }
    ~ScriptedSocketServer() { stop(); }

    void stop() {
        if (stopped_.exchange(true)) return;
        ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
        {
            std::lock_guard lk(mu_);
            for (int fd : live_) ::shutdown(fd, SHUT_RDWR);
        }
        thread_.join();
    }

    unsigned short port() const { return acceptor_.local_endpoint().port(); }
    std::string url(const std::string& path = "/") const {
        return "ws://127.0.0.1:" + std::to_string(port()) + path;
    }
    int connections() const { return accepted_.load(); }

private:
    void run() {
        for (int i = 0;; ++i) {
            tcp::socket sock(ctx_);
            boost::system::error_code ec;
            acceptor_.accept(sock, ec);
            if (ec || stopped_) return;
            ++accepted_;
            const int fd = sock.native_handle();
            {
                std::lock_guard lk(mu_);
                live_.insert(fd);
            }
            try {
                script_(sock, i);
            } catch (const std::exception&) {
                // A script that loses its peer simply ends.
            }
            {
                std::lock_guard lk(mu_);
                live_.erase(fd);
            }
        }
    }

    asio::io_context ctx_;
    tcp::acceptor acceptor_;
    Script script_;
    std::thread thread_;
    std::atomic<bool> stopped_{false};
    std::atomic<int> accepted_{0};
    std::mutex mu_;
    std::set<int> live_;
};

}  // namespace vorn::test::support
