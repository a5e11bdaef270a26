#include "exchanges/okx/schema_requests/sbe.hpp"

#include "exchanges/okx/rules.hpp"
#include "exchanges/okx/signing.hpp"

namespace vorn::exchanges::okx::schema_requests::sbe {

Result<std::string> snapshot_body(const http::HttpResponse& response) {
    VORN_TRY_VOID(response.ensure_success());
    std::string_view content_type;
    if (auto it = response.headers.find("content-type"); it != response.headers.end()) content_type = it->second;
    if (content_type.starts_with("application/json")) {
        VORN_TRY_VOID(signing::validate_response(response));
        return fail(VornError::decode("OKX SBE snapshot returned JSON instead of binary data"));
    }
    if (content_type.starts_with("application/sbe") && !response.body.empty()) return response.body;
    return fail(VornError::decode("OKX SBE snapshot requires a nonempty application/sbe response"));
}

boost::asio::awaitable<Result<std::string>> get_sbe_orderbook(OkxClient client, std::uint64_t inst_id_code) {
    if (inst_id_code == 0) co_return fail(invalid("instIdCode must be positive"));
    Params query{{"instIdCode", std::to_string(inst_id_code)}, {"source", "0"}};
    auto response = co_await client.request_raw(http::HttpMethod::Get, "/api/v5/market/books-sbe", std::move(query),
                                                std::nullopt, false);
    if (!response) co_return fail(std::move(response.error()));
    co_return snapshot_body(*response);
}

}  // namespace vorn::exchanges::okx::schema_requests::sbe
