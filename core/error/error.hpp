#pragma once
// The one error type of the library. Every fallible operation returns
// vorn::Result<T>; nothing is thrown across layers. Display texts are data the
// users see: they are produced here and nowhere else.

#include <concepts>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vorn {

// The JSON payload of HttpStatusWithData. Only named here: error sits below
// json (json's parser returns Result), so this header never includes it.
namespace json { class Value; }

using HeaderList = std::vector<std::pair<std::string, std::string>>;
// Operation parameters: (name, value) text pairs in the caller's order.
using Params = std::vector<std::pair<std::string, std::string>>;

class VornError {
public:
    // Declared in the order the system documents.
    enum class Kind : std::uint8_t { Decode, HttpStatus, HttpStatusWithData, Message, Runtime, Transport };

    static VornError decode(std::string text) { return VornError(Kind::Decode, std::move(text)); }
    static VornError message(std::string text) { return VornError(Kind::Message, std::move(text)); }
    static VornError runtime(std::string text) { return VornError(Kind::Runtime, std::move(text)); }
    static VornError transport(std::string text) { return VornError(Kind::Transport, std::move(text)); }
    static VornError http_status(std::string body, HeaderList headers, std::uint16_t status);
    // A template only so that json::Value need be complete where it is called,
    // not here.
    template <std::same_as<json::Value> Data>
    static VornError http_status_with_data(std::string body, HeaderList headers, Data data, std::uint16_t status) {
        VornError e = http_status(std::move(body), std::move(headers), status);
        e.kind_ = Kind::HttpStatusWithData;
        e.data_ = std::make_shared<const Data>(std::move(data));
        return e;
    }

    VornError(VornError&&) noexcept;
    VornError& operator=(VornError&&) noexcept;
    VornError(const VornError&);
    VornError& operator=(const VornError&);
    ~VornError();

    Kind kind() const noexcept { return kind_; }
    // The message text, the decode reason, the runtime or transport text, or
    // the body text of an HTTP status error.
    const std::string& text() const noexcept { return text_; }
    const HeaderList& headers() const noexcept { return headers_; }
    std::uint16_t status() const noexcept { return status_; }
    // Present only for HttpStatusWithData.
    const json::Value* data() const noexcept { return data_.get(); }

    // The display text of the variant.
    std::string display() const;

private:
    VornError(Kind k, std::string text) noexcept;

    Kind kind_;
    std::uint16_t status_ = 0;
    std::string text_;
    HeaderList headers_;
    // Shared and immutable: a copied error points at the same data.
    std::shared_ptr<const json::Value> data_;
};

template <class T>
using Result = std::expected<T, VornError>;
using Status = std::expected<void, VornError>;

inline std::unexpected<VornError> fail(VornError e) { return std::unexpected<VornError>(std::move(e)); }
inline std::unexpected<VornError> fail_message(std::string text) { return fail(VornError::message(std::move(text))); }

}  // namespace vorn

// Propagates the error of a Result-returning expression, else yields its value.
#define VORN_TRY(var, expr)                                   \
    auto var##_result_ = (expr);                              \
    if (!var##_result_) return ::vorn::fail(std::move(var##_result_.error())); \
    auto var = std::move(*var##_result_)

#define VORN_TRY_VOID(expr)                                   \
    do {                                                      \
        auto vorn_status_ = (expr);                           \
        if (!vorn_status_) return ::vorn::fail(std::move(vorn_status_.error())); \
    } while (0)

// The coroutine forms: inside a coroutine returning an awaitable Result.
#define VORN_CO_TRY(var, expr)                                                   \
    auto var##_co_result_ = (expr);                                              \
    if (!var##_co_result_) co_return ::vorn::fail(std::move(var##_co_result_.error())); \
    auto var = std::move(*var##_co_result_)

#define VORN_CO_TRY_VOID(expr)                                                   \
    do {                                                                         \
        auto vorn_co_status_ = (expr);                                           \
        if (!vorn_co_status_) co_return ::vorn::fail(std::move(vorn_co_status_.error())); \
    } while (0)
