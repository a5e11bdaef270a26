// The three table-driven request paths: the request catalogue, the generated
// endpoint table and the field schemas. Each answers with a response, an
// error, or "not mine" when the operation is not one of its rows.

#include "exchanges/binance/client.hpp"

#include "decimal/decimal.hpp"
#include "exchanges/binance/numbers.hpp"
#include "exchanges/binance/schema_requests.hpp"
#include "exchanges/input_contracts/input_contracts.hpp"
#include "exchanges/schema/schema.hpp"

namespace vorn::exchanges::binance {

namespace {

using Reply = boost::asio::awaitable<MaybeResponse>;
using signing::json_value_string;


MaybeResponse wrap(Result<ValidatedResponse> r) {
    if (!r) return fail(std::move(r.error()));
    return std::optional<ValidatedResponse>(std::move(*r));
}

std::optional<HttpMethod> verb(std::string_view text) {
    if (text == "DELETE") return HttpMethod::Delete;
    if (text == "POST") return HttpMethod::Post;
    if (text == "GET") return HttpMethod::Get;
    if (text == "PUT") return HttpMethod::Put;
    return std::nullopt;
}

std::vector<std::string_view> field_names(const std::vector<schema::Field>& fields) {
    std::vector<std::string_view> names;
    names.reserve(fields.size());
    for (const auto& f : fields) names.emplace_back(f.name);
    return names;
}

// The checked object becomes query or form pairs in object order.
Result<Params> flatten(const json::Object& object) {
    Params out;
    for (std::size_t i = 0; i < object.size(); ++i) {
        const auto& key = object.key(i);
        const auto& value = object.value(i);
        if (key == "cancelInfoList") {
            const auto* items = value.if_array();
            if (!items) return fail(params::invalid("cancelInfoList must be an array"));
            for (std::size_t j = 0; j < items->size(); ++j) {
                const auto* item = (*items)[j].if_object();
                if (!item) return fail(params::invalid("cancelInfoList entries must be objects"));
                for (std::size_t m = 0; m < item->size(); ++m) {
                    out.emplace_back(key + "[" + std::to_string(j) + "]." + item->key(m),
                                     json_value_string(item->value(m)));
                }
            }
        } else if (const auto* items = value.if_array()) {
            for (const auto& element : *items) out.emplace_back(key, json_value_string(element));
        } else {
            out.emplace_back(key, json_value_string(value));
        }
    }
    return out;
}

// The catalogue's own answer check: these endpoints report failures inside
// a successful HTTP answer.
Result<ValidatedResponse> check_catalog_answer(HttpResponse response) {
    VORN_TRY_VOID(response.ensure_success());
    VORN_TRY(data, response.json());
    bool refused = false;
    if (const auto* obj = data.if_object()) {
        if (const auto* success = obj->find("success"); success && success->is_bool() && !success->as_bool()) {
            refused = true;
        }
        if (const auto* code = obj->find("code")) {
            const std::string text = json_value_string(*code);
            if (code->is_null() || (text != "0" && text != "200" && text != "000000")) refused = true;
        }
    }
    if (refused) {
        return fail(VornError::http_status_with_data("BINANCE API Error: " + data.dump(), response.header_list(), data,
                                                     response.status));
    }
    return ValidatedResponse{response.status, std::move(response.headers), std::move(data)};
}

bool is_u64_text(std::string_view v) { return parse_u64(v).has_value(); }

// Position list of "orderArgs": 1..10 objects of symbol, quantity, positionSide.
Status position_pairs(std::string_view text, Params& out) {
    auto parsed = json::parse_raw(text);
    if (!parsed || !parsed->is_array()) return fail(params::invalid("orderArgs must be a JSON array"));
    const auto& items = parsed->as_array();
    if (items.empty() || items.size() > 10) return fail(params::invalid("orderArgs must contain 1..10 positions"));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto* pos = items[i].if_object();
        if (!pos) return fail(params::invalid("position must be an object"));
        const auto* symbol = pos->find("symbol");
        const auto* quantity = pos->find("quantity");
        const auto* side = pos->find("positionSide");
        if (pos->size() != 3 || !symbol || !quantity || !side) {
            return fail(params::invalid("position requires symbol, quantity and positionSide"));
        }
        bool symbol_ok = symbol->is_string() && !symbol->as_string().empty();
        if (symbol_ok) {
            for (char c : symbol->as_string()) {
                symbol_ok = symbol_ok &&
                            ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
            }
        }
        if (!symbol_ok) return fail(params::invalid("invalid position symbol"));
        if (!quantity->is_string() || !decimal::is_positive_plain_decimal(quantity->as_string())) {
            return fail(params::invalid("quantity must be a positive decimal string"));
        }
        if (!side->is_string() ||
            (side->as_string() != "LONG" && side->as_string() != "SHORT" && side->as_string() != "BOTH")) {
            return fail(params::invalid("invalid positionSide"));
        }
        const std::string index = std::to_string(i);
        out.emplace_back("orderArgs[" + index + "].symbol", symbol->as_string());
        out.emplace_back("orderArgs[" + index + "].quantity", quantity->as_string());
        out.emplace_back("orderArgs[" + index + "].positionSide", side->as_string());
    }
    return {};
}

}  // namespace

Reply BinanceClient::catalog_request(std::string method_name, Params pairs, bool is_public) const {
    const schema_requests::request_tables::Endpoint* endpoint = nullptr;
    for (const auto& e : schema_requests::request_tables::schemas()) {
        if (e.name == method_name && e.is_public == is_public) {
            endpoint = &e;
            break;
        }
    }
    if (!endpoint) co_return std::optional<ValidatedResponse>();

    const auto names = field_names(endpoint->fields);
    VORN_CO_TRY_VOID(PublicParams(pairs).ensure_allowed(names));
    auto checked = schema::request_in_schema_order(endpoint->fields, pairs);
    if (!checked) co_return fail(std::move(checked.error()));
    json::Object& object = checked->as_object();
    if (method_name == "prediction_batch_cancel_orders") {
        const auto* list = object.find("cancelInfoList");
        if (!list || !list->is_array() || list->as_array().empty()) {
            co_return fail(params::invalid("cancelInfoList must be a nonempty array"));
        }
    }
    const auto method = verb(endpoint->method);
    if (!method) co_return fail(params::invalid("unsupported verb"));

    Params wire;
    if (endpoint->json_body) {
        if (auto recv = object.erase("recvWindow")) wire.emplace_back("recvWindow", recv->dump());
    } else {
        auto flat = flatten(object);
        if (!flat) co_return fail(std::move(flat.error()));
        wire = std::move(*flat);
    }

    const bool signed_request = !is_public;
    if (signed_request) {
        auto synced = co_await sync_server_time(BinanceMarket::Spot);
        if (!synced) co_return fail(std::move(synced.error()));
    }
    HttpRequest req = endpoint->json_body
                          ? build_request(*method, BinanceMarket::Spot, std::string(endpoint->path), {})
                          : build_request(*method, BinanceMarket::Spot, std::string(endpoint->path), std::move(wire));
    if (endpoint->path.starts_with("/bapi/")) req.base_url = alpha_base_url;
    if (endpoint->json_body) {
        req.set_json(std::move(*checked));
        req.query_pairs = std::move(wire);
    }
    auto response = co_await http_.execute_raw(std::move(req), signed_request);
    if (!response) co_return fail(std::move(response.error()));
    co_return wrap(check_catalog_answer(std::move(*response)));
}

Reply BinanceClient::table_request(std::string method_name, Params pairs, bool is_public) const {
    const auto* endpoint = schema_requests::find_endpoint(method_name, is_public);
    if (!endpoint) co_return std::optional<ValidatedResponse>();
    const PublicParams view(pairs);
    VORN_CO_TRY_VOID(view.ensure_allowed(endpoint->allowed));
    VORN_CO_TRY_VOID(input_contracts::pairs("binance", method_name, pairs));

    const bool dust = method_name == "wallet_dust_transfer";
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (dust && pairs[i].first == "asset") continue;
        for (std::size_t j = 0; j < i; ++j) {
            if (pairs[j].first == pairs[i].first) co_return fail(params::invalid("duplicate parameter"));
        }
    }
    const auto product = view.get("product_symbol");
    if (product && view.get("symbol")) co_return fail(params::invalid("use product_symbol or symbol, exclusively"));

    Params query;
    for (const auto& field : endpoint->fields) {
        if (dust && field.key == "asset") {
            auto values = view.values("asset");
            bool ok = values.has_value();
            std::string joined;
            if (values) {
                for (auto v : *values) {
                    if (is_blank(v)) ok = false;
                    if (!joined.empty()) joined += ",";
                    joined += v;
                }
            }
            if (!ok) co_return fail(params::invalid("asset must contain at least one nonempty asset"));
            query.emplace_back("asset", std::move(joined));
            continue;
        }
        const bool symbol_field = field.key == "symbol";
        const bool product_mode = symbol_field && product.has_value();
        const auto value = product_mode ? product : view.get(field.key);
        if (!value) {
            if (field.required) co_return fail(params::invalid(std::string(field.key) + " is required"));
            continue;
        }
        if (is_blank(*value)) co_return fail(params::invalid(std::string(field.key) + " cannot be empty"));
        if (!field.choices.empty()) {
            bool found = false;
            for (auto c : field.choices) found = found || c == *value;
            if (!found) co_return fail(params::invalid("invalid " + std::string(field.key)));
        }
        switch (field.kind) {
        case 'd': {
            auto decoded = schema::decode(field.key, *value, "decimal");
            if (!decoded) co_return fail(std::move(decoded.error()));
            if (!decimal::is_positive_plain_decimal(*value)) {
                co_return fail(params::invalid(std::string(field.key) + " must be positive"));
            }
            break;
        }
        case 'b':
            if (*value != "true" && *value != "false") {
                co_return fail(params::invalid(std::string(field.key) + " must be true or false"));
            }
            break;
        case 'i':
            if (!is_u64_text(*value)) {
                co_return fail(params::invalid(std::string(field.key) + " must be a nonnegative integer"));
            }
            break;
        case 'a': {
            auto parsed = json::parse_raw(*value);
            bool strings = parsed && parsed->is_array();
            if (strings) {
                for (const auto& e : parsed->as_array()) strings = strings && e.is_string();
            }
            if (!strings) co_return fail(params::invalid("symbols must be a JSON string array"));
            bool nonempty = !parsed->as_array().empty();
            for (const auto& e : parsed->as_array()) nonempty = nonempty && !is_blank(e.as_string());
            if (!nonempty) co_return fail(params::invalid("symbols must not be empty"));
            break;
        }
        case 'j':
            VORN_CO_TRY_VOID(position_pairs(*value, query));
            continue;
        default: break;
        }
        std::string text(*value);
        if (product_mode) {
            auto market = market_for_product_symbol(*product);
            if (!market) co_return fail(std::move(market.error()));
            if (*market != endpoint->symbol_market) {
                co_return fail(params::invalid("product_symbol has the wrong market type"));
            }
            auto symbol = exchange_symbol(*product);
            if (!symbol) co_return fail(std::move(symbol.error()));
            text = std::move(*symbol);
        }
        if (symbol_field && endpoint->symbol_market == BinanceMarket::CoinFutures) {
            for (char c : text) {
                if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
                    co_return fail(params::invalid("COIN-M requires a native symbol such as BTCUSD_PERP"));
                }
            }
        }
        query.emplace_back(std::string(field.key), std::move(text));
    }
    VORN_CO_TRY_VOID(schema_requests::validate(*endpoint, pairs));

    if (endpoint->api_key) {
        co_return wrap(co_await api_key_request(endpoint->market, endpoint->method, std::string(endpoint->path),
                                                std::move(query)));
    }
    co_return wrap(co_await request(endpoint->market, endpoint->method, std::string(endpoint->path), std::move(query),
                                    !is_public));
}

Reply BinanceClient::field_schema_request(std::string method_name, Params pairs) const {
    const schema_requests::field_schemas::Endpoint* endpoint = nullptr;
    for (const auto& e : schema_requests::field_schemas::schemas()) {
        if (e.name == method_name) {
            endpoint = &e;
            break;
        }
    }
    if (!endpoint) co_return std::optional<ValidatedResponse>();
    const PublicParams view(pairs);
    const auto names = field_names(endpoint->parameters);
    VORN_CO_TRY_VOID(view.ensure_allowed(names));
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (pairs[j].first == pairs[i].first) co_return fail(params::invalid("duplicate parameter"));
        }
    }
    for (const auto& field : endpoint->parameters) {
        const auto value = view.get(field.name);
        if (!value) {
            if (field.required) co_return fail(params::invalid(field.name + " is required"));
            continue;
        }
        if (is_blank(*value)) co_return fail(params::invalid(field.name + " cannot be empty"));
        auto encoded = field.encode(*value);
        if (!encoded) co_return fail(std::move(encoded.error()));
        if (field.kind == "bool") {
            if (*value != "true" && *value != "false") co_return fail(params::invalid("invalid boolean"));
        } else if (field.kind == "json") {
            auto parsed = json::parse_raw(*value);
            if (!parsed) co_return fail(params::invalid("invalid JSON for " + field.name));
            if (field.name == "legs") {
                VORN_CO_TRY_VOID(schema_requests::field_schemas::validate_legs(*parsed));
            } else if (field.name == "originatorPii" || field.name == "beneficiaryPii") {
                VORN_CO_TRY_VOID(schema_requests::field_schemas::validate_pii(*parsed));
            } else if (!parsed->is_object()) {
                co_return fail(params::invalid("questionnaire must be a JSON object"));
            }
        } else if (field.kind == "int") {
            if (!is_u64_text(*value)) co_return fail(params::invalid(field.name + " must be an unsigned integer"));
        } else if (field.kind == "decimal") {
            if (!decimal::is_positive_plain_decimal(*value)) {
                co_return fail(params::invalid("amount must be a positive plain decimal string"));
            }
        }
    }
    if (auto wallet = view.get("walletType"); wallet && *wallet != "0" && *wallet != "1") {
        co_return fail(params::invalid("walletType must be 0 or 1"));
    }
    if (auto liquidity = view.get("liquidity"); liquidity && *liquidity != "MAKER" && *liquidity != "TAKER") {
        co_return fail(params::invalid("liquidity must be MAKER or TAKER"));
    }
    auto recv = view.u64("recvWindow");
    if (!recv) co_return fail(std::move(recv.error()));
    if (*recv && (**recv < 1 || **recv > 60000)) co_return fail(params::invalid("recvWindow must be 1..60000"));
    auto start = view.u64("startTime");
    if (!start) co_return fail(std::move(start.error()));
    auto end = view.u64("endTime");
    if (!end) co_return fail(std::move(end.error()));
    if (*start && *end && **end < **start) co_return fail(params::invalid("startTime exceeds endTime"));

    const auto method = verb(endpoint->method);
    if (!method) co_return fail(params::invalid("unsupported verb"));
    const auto market = endpoint->path.starts_with("/eapi/") ? BinanceMarket::Options : BinanceMarket::Spot;
    co_return wrap(co_await request(market, *method, std::string(endpoint->path), std::move(pairs), true));
}

}  // namespace vorn::exchanges::binance
