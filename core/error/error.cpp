#include "error/error.hpp"

namespace vorn {

VornError::VornError(Kind k, std::string text) noexcept : kind_(k), text_(std::move(text)) {}

VornError VornError::http_status(std::string body, HeaderList headers, std::uint16_t status) {
    VornError e(Kind::HttpStatus, std::move(body));
    e.headers_ = std::move(headers);
    e.status_ = status;
    return e;
}

VornError::VornError(const VornError&) = default;
VornError& VornError::operator=(const VornError&) = default;
VornError::~VornError() = default;
VornError::VornError(VornError&&) noexcept = default;
VornError& VornError::operator=(VornError&&) noexcept = default;

std::string VornError::display() const {
    switch (kind_) {
    case Kind::Decode: return "failed to decode response: " + text_;
    case Kind::HttpStatus:
    case Kind::HttpStatusWithData: return "HTTP request failed with status " + std::to_string(status_) + ": " + text_;
    case Kind::Message: return text_;
    case Kind::Runtime: return "runtime error: " + text_;
    case Kind::Transport: return "request transport failed: " + text_;
    }
    return text_;
}

}  // namespace vorn
