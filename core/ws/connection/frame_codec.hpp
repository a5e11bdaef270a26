#pragma once
// The WebSocket frame format (RFC 6455) as a client speaks it: the reader
// cuts the server's byte stream into messages and control frames, checking
// the protocol's rules on the way (no masking from a server, no reserved
// bits, whole and small control frames, fragments in order, UTF-8 text,
// bounded messages); the writer builds masked client frames.
//
// Neither touches a socket: the session reads into the reader's buffer and
// writes the writer's frames.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::ws::connection {

namespace opcode {
inline constexpr std::uint8_t kContinuation = 0x0, kText = 0x1, kBinary = 0x2, kClose = 0x8, kPing = 0x9, kPong = 0xA;
}

// The largest message accepted (whole, after reassembly).
inline constexpr std::uint64_t kMaxMessage = 64ULL << 20;
// The largest control-frame payload the protocol allows.
inline constexpr std::size_t kMaxControlPayload = 125;
// Bytes asked of the socket per read.
inline constexpr std::size_t kReadChunk = 64 << 10;

// What the reader found, frame by frame.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // A whole text (valid UTF-8) or binary message.
    virtual void on_message(bool text, std::string&& payload) = 0;
    virtual void on_ping(std::string_view payload) = 0;
    // A close frame. Nothing after it is read.
    virtual void on_close() = 0;
    // A protocol violation (the reason, as "reserved bits are set"). Nothing
    // after it is read.
    virtual void on_error(const char* reason) = 0;
};

class FrameReader {
public:
    // Room for the next read: at least kReadChunk bytes, and at least what
    // the frame waiting for its rest still lacks.
    std::span<char> prepare();
    // `n` bytes were read into the room prepare() gave.
    void commit(std::size_t n) noexcept { end_ += n; }
    // Hands every whole frame in the buffer to `sink`, in order; pongs are
    // skipped. Stops for good after a close frame or a violation.
    void parse(FrameSink& sink);

private:
    void finish_message(FrameSink& sink);
    void stop(FrameSink& sink, const char* reason);

    std::vector<char> buf_;   // raw bytes; [begin_, end_) not yet parsed
    std::size_t begin_ = 0, end_ = 0;
    std::size_t need_ = 0;    // size of the frame waiting for its rest
    bool assembling_ = false; // inside a fragmented message
    bool message_text_ = false;
    bool stopped_ = false;
    std::string message_;
};

// One masked client frame with FIN set (the mask from the TLS library's
// random source).
std::string client_frame(std::uint8_t opcode, std::string_view payload);

// Random bytes for handshake keys and masks; the system's generator stands in
// should the TLS library's ever refuse.
void fill_random(unsigned char* out, std::size_t n);

// Strict UTF-8, with a fast pass over plain ASCII.
bool utf8_valid(std::string_view s);

}  // namespace vorn::ws::connection
