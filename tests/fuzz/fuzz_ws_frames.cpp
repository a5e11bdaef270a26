// libFuzzer target: the WebSocket frame reader and writer. The input is a
// server's byte stream. Fed whole or in pieces (their sizes taken from the
// input), the reader must report the same events, hand over only whole
// messages within the size bound and text only as UTF-8, and report nothing
// after a close frame or a violation. The input is also sent through the
// writer as a binary message, which the reader must give back unchanged
// once the client's mask is taken off.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ws/connection/frame_codec.hpp"

namespace {

using namespace vorn::ws::connection;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

struct Recorder final : FrameSink {
    std::vector<std::string> events;
    bool stopped = false;

    void on_message(bool text, std::string&& payload) override {
        check(!stopped && payload.size() <= kMaxMessage && (!text || utf8_valid(payload)));
        events.push_back((text ? "T" : "B") + payload);
    }
    void on_ping(std::string_view payload) override {
        check(!stopped && payload.size() <= kMaxControlPayload);
        events.push_back("P" + std::string(payload));
    }
    void on_close() override {
        check(!stopped);
        stopped = true;
        events.emplace_back("C");
    }
    void on_error(const char* reason) override {
        check(!stopped);
        stopped = true;
        events.push_back(std::string("E") + reason);
    }
};

// Feeds `bytes` to a new reader in pieces of the given sizes (cycled; 0
// stands for 1), parsing after each.
std::vector<std::string> read_all(std::string_view bytes, std::string_view sizes) {
    FrameReader reader;
    Recorder sink;
    std::size_t at = 0, turn = 0;
    while (at < bytes.size()) {
        std::size_t piece = bytes.size() - at;
        if (!sizes.empty()) piece = std::max<std::size_t>(1, static_cast<unsigned char>(sizes[turn++ % sizes.size()]));
        const std::span<char> room = reader.prepare();
        const std::size_t n = std::min({piece, room.size(), bytes.size() - at});
        std::memcpy(room.data(), bytes.data() + at, n);
        reader.commit(n);
        at += n;
        reader.parse(sink);
    }
    return sink.events;
}

// A client frame as a server would send it: mask bit cleared, payload
// unmasked.
std::string unmasked(const std::string& frame) {
    const auto* p = reinterpret_cast<const unsigned char*>(frame.data());
    std::size_t header = 2;
    const unsigned len7 = p[1] & 0x7F;
    if (len7 == 126) header = 4;
    if (len7 == 127) header = 10;
    check((p[1] & 0x80) != 0 && frame.size() >= header + 4);
    const unsigned char* mask = p + header;
    std::string out = frame.substr(0, header);
    out[1] = static_cast<char>(out[1] & 0x7F);
    for (std::size_t i = header + 4; i < frame.size(); ++i)
        out.push_back(static_cast<char>(frame[i] ^ mask[(i - header - 4) & 3]));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first byte says how many following bytes give the piece sizes.
    const std::size_t n_sizes = input.empty() ? 0 : std::min<std::size_t>(static_cast<unsigned char>(input[0]) % 8, size - 1);
    const std::string_view sizes = input.substr(input.empty() ? 0 : 1, n_sizes);
    const std::string_view stream = input.substr(input.empty() ? 0 : 1 + n_sizes);

    check(read_all(stream, {}) == read_all(stream, sizes));

    const std::string sent(stream);
    const auto echoed = read_all(unmasked(client_frame(opcode::kBinary, sent)), sizes);
    check(echoed.size() == 1 && echoed[0] == "B" + sent);
    return 0;
}
