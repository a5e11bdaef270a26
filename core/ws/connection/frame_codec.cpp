#include "ws/connection/frame_codec.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "http/message.hpp"

namespace vorn::ws::connection {

std::span<char> FrameReader::prepare() {
    const std::size_t pending = end_ - begin_;
    const std::size_t want = std::max(need_ > pending ? need_ - pending : 0, kReadChunk);
    if (begin_ > 0 && buf_.size() - end_ < want) {
        std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (buf_.size() - end_ < want) buf_.resize(end_ + want);
    return {buf_.data() + end_, buf_.size() - end_};
}

void FrameReader::stop(FrameSink& sink, const char* reason) {
    stopped_ = true;
    sink.on_error(reason);
}

void FrameReader::parse(FrameSink& sink) {
    using namespace opcode;
    while (!stopped_) {
        const std::size_t avail = end_ - begin_;
        const auto* p = reinterpret_cast<const unsigned char*>(buf_.data() + begin_);
        if (avail < 2) break;
        const bool fin = (p[0] & 0x80) != 0;
        const std::uint8_t op = p[0] & 0x0F;
        if (p[0] & 0x70) return stop(sink, "reserved bits are set");
        if (p[1] & 0x80) return stop(sink, "the server masked a frame");
        std::uint64_t len = p[1] & 0x7F;
        std::size_t header = 2;
        if (len == 126) {
            if (avail < 4) break;
            len = (std::uint64_t{p[2]} << 8) | p[3];
            header = 4;
        } else if (len == 127) {
            if (avail < 10) break;
            len = 0;
            for (int i = 2; i < 10; ++i) len = (len << 8) | p[i];
            header = 10;
        }
        const bool control = (op & 0x8) != 0;
        if (control) {
            if (!fin) return stop(sink, "fragmented control frame");
            if (len > kMaxControlPayload) return stop(sink, "control frame too big");
        } else if (len > kMaxMessage || message_.size() + len > kMaxMessage) {
            return stop(sink, "message too big");
        }
        if (avail < header + len) {
            need_ = header + static_cast<std::size_t>(len);
            break;
        }
        need_ = 0;
        const std::string_view payload(buf_.data() + begin_ + header, static_cast<std::size_t>(len));
        begin_ += header + static_cast<std::size_t>(len);

        switch (op) {
            case kContinuation:
                if (!assembling_) return stop(sink, "continuation frame without a message");
                message_.append(payload);
                if (fin) finish_message(sink);
                break;
            case kText:
            case kBinary:
                if (assembling_) return stop(sink, "new message inside a fragmented one");
                assembling_ = true;
                message_text_ = op == kText;
                message_.assign(payload);
                if (fin) finish_message(sink);
                break;
            case kClose:
                stopped_ = true;
                sink.on_close();
                break;
            case kPing:
                sink.on_ping(payload);
                break;
            case kPong:
                break;
            default:
                return stop(sink, "unknown opcode");
        }
    }
    if (begin_ == end_) begin_ = end_ = 0;
}

void FrameReader::finish_message(FrameSink& sink) {
    assembling_ = false;
    if (message_text_ && !utf8_valid(message_)) return stop(sink, "invalid UTF-8 in a text message");
    std::string payload = std::move(message_);
    message_ = std::string();
    sink.on_message(message_text_, std::move(payload));
}

std::string client_frame(std::uint8_t op, std::string_view payload) {
    std::string out;
    const std::size_t n = payload.size();
    out.reserve(n + 14);
    out.push_back(static_cast<char>(0x80 | op));
    if (n < 126) {
        out.push_back(static_cast<char>(0x80 | n));
    } else if (n <= 0xFFFF) {
        out.push_back(static_cast<char>(0x80 | 126));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(n & 0xFF));
    } else {
        out.push_back(static_cast<char>(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((std::uint64_t{n} >> shift) & 0xFF));
    }
    unsigned char mask[4];
    fill_random(mask, sizeof mask);
    out.append(reinterpret_cast<const char*>(mask), 4);
    const std::size_t at = out.size();
    out.append(payload);
    for (std::size_t i = 0; i < n; ++i) out[at + i] = static_cast<char>(out[at + i] ^ mask[i & 3]);
    return out;
}

void fill_random(unsigned char* out, std::size_t n) {
    if (RAND_bytes(out, static_cast<int>(n)) == 1) return;
    thread_local std::random_device device;
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(device());
}

bool utf8_valid(std::string_view s) {
    std::size_t i = 0;
    while (i + 8 <= s.size()) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080ULL) break;
        i += 8;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i == s.size() || vorn::http::utf8_error(s.substr(i)).empty();
}

}  // namespace vorn::ws::connection
