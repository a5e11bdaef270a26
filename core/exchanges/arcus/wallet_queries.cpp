// The spot wallet queries over the chain's JSON-RPC endpoint: single calls
// and eth_call batches of at most 25, the chain check, balances, allowance,
// block number, receipts and the swap history read from SwapExecuted logs;
// with the value codecs they share.

#include <algorithm>
#include <set>

#include "decimal/big_int.hpp"
#include "encoding/encoding.hpp"
#include "error/text.hpp"
#include "ethereum/ethereum.hpp"
#include "kit/numbers.hpp"
#include "crypto/crypto.hpp"
#include "exchanges/arcus/spot.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::arcus::wallet_queries {

namespace {

constexpr std::string_view kSwapEvent =
    "SwapExecuted(address,address,address,uint256,uint256,uint256,uint256,uint256,uint256,uint256,address,bytes32,"
    "bool,string)";

// The integer of hexadecimal digits (at least one, all hex).
std::optional<decimal::BigInt> hex_integer(std::string_view digits) {
    if (digits.empty() || !params::all_hex(digits)) return std::nullopt;
    decimal::BigInt out;
    constexpr std::size_t kChunk = 15;
    std::size_t i = 0;
    const std::size_t first = digits.size() % kChunk == 0 ? kChunk : digits.size() % kChunk;
    for (std::size_t take = first; i < digits.size(); i += take, take = kChunk) {
        std::uint64_t chunk = 0;
        for (char c : digits.substr(i, take)) {
            const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
            chunk = chunk * 16 + static_cast<std::uint64_t>(d);
        }
        out = out.mul_u64(std::uint64_t{1} << (4 * take)) + decimal::BigInt::from_u64(chunk);
    }
    return out;
}

Result<decimal::BigInt> parse_quantity(const json::Value& value) {
    const std::string* text = value.if_string();
    if (!text || text->size() < 2 || !text->starts_with("0x")) {
        return fail(VornError::decode("Arcus wallet RPC quantity must be 0x-prefixed hex"));
    }
    std::string_view digits = std::string_view(*text).substr(2);
    if (digits.empty() || !params::all_hex(digits)) return fail(VornError::decode("invalid Arcus wallet RPC hex quantity"));
    // A node's quantities are 256-bit words at most: a longer one (leading
    // zeros aside) is refused before it is read, as reading it would take
    // time growing with the square of its length.
    const auto significant = digits.find_first_not_of('0');
    if (significant != std::string_view::npos && digits.size() - significant > 64) {
        return fail(VornError::decode("Arcus wallet RPC quantity is larger than 256 bits"));
    }
    auto n = hex_integer(significant == std::string_view::npos ? digits.substr(digits.size() - 1) : digits.substr(significant));
    if (!n) return fail(VornError::decode("invalid Arcus wallet RPC hex quantity"));
    return std::move(*n);
}

Result<std::string> address_from_topic(const json::Value& topic) {
    const std::string* text = topic.if_string();
    if (!text) return fail(VornError::decode("Arcus SwapExecuted topic must be hex"));
    // Only ASCII topics are cut: a cut inside a multi-byte character would
    // hand back text that is not UTF-8.
    const bool ascii = std::all_of(text->begin(), text->end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii || text->size() != 66 || !text->starts_with("0x")) {
        return fail(VornError::decode("Arcus SwapExecuted address topic is invalid"));
    }
    return concat("0x", std::string_view(*text).substr(26));
}

}  // namespace

Result<std::string> required(const ParamMap& map, std::string_view name) {
    const std::string* v = params::find(map, name);
    if (!v || v->empty()) return fail_message(fill("Arcus spot {} is required", name));
    return *v;
}

Result<std::string> required_address(const ParamMap& map, std::string_view name) {
    VORN_TRY(value, required(map, name));
    VORN_TRY_VOID(validate_address(value));
    return value;
}

Status validate_address(std::string_view text) {
    if (!params::is_address(text)) return fail_message("invalid Arcus Spot wallet or token address");
    return {};
}

Status validate_hash(std::string_view text) {
    if (text.size() != 66 || !text.starts_with("0x") || !params::all_hex(text.substr(2))) {
        return fail_message("invalid Arcus Spot transaction hash");
    }
    return {};
}

Result<std::uint64_t> decimal_block(std::string_view text) {
    auto n = exchange::parse_u64(text);
    if (!n) return fail_message("Arcus spot block number must be a decimal u64");
    return *n;
}

std::string encode_address(std::string_view address) {
    std::string body = text::ascii_lower(address.substr(2));
    return std::string(64 - std::min<std::size_t>(64, body.size()), '0') + body;
}

std::string topic_address(std::string_view address) { return concat("0x", encode_address(address)); }

Result<std::string> decimal_quantity(const json::Value& value) {
    VORN_TRY(n, parse_quantity(value));
    return n.to_string();
}

Result<std::string> decimal_token_quantity(const json::Value& value) {
    if (const std::string* s = value.if_string(); s && *s == "0x") return std::string("0");
    return decimal_quantity(value);
}

Result<std::optional<std::uint64_t>> quantity_u64(const json::Value& value) {
    VORN_TRY(n, parse_quantity(value));
    return n.to_u64();
}

std::string swap_event_topic() {
    const auto digest = ethereum::keccak256(crypto::as_bytes(kSwapEvent));
    return concat("0x", encoding::hex_lower(digest));
}

Result<json::Value> decode_swap_log(const json::Value& log) {
    const auto* topics = log.get("topics");
    if (!topics || !topics->is_array()) return fail(VornError::decode("Arcus SwapExecuted log has no topics"));
    if (topics->as_array().size() != 4) return fail(VornError::decode("Arcus SwapExecuted log has invalid topics"));
    const auto* data = log.get("data");
    const std::string* data_text = data ? data->if_string() : nullptr;
    if (!data_text || data_text->size() < 2 || !data_text->starts_with("0x")) {
        return fail(VornError::decode("Arcus SwapExecuted log has no data"));
    }
    const std::string_view words = std::string_view(*data_text).substr(2);
    if (words.size() < 704 || !params::all_hex(words)) {
        return fail(VornError::decode("Arcus SwapExecuted log has invalid data"));
    }
    const auto* hash = log.get("transactionHash");
    json::Value transaction_hash = hash ? *hash : json::Value();
    static const json::Value kMissing;
    const auto* block = log.get("blockNumber");
    VORN_TRY(block_number, decimal_quantity(block ? *block : kMissing));
    const auto* index = log.get("logIndex");
    VORN_TRY(log_index, decimal_quantity(index ? *index : kMissing));
    const auto& t = topics->as_array();
    VORN_TRY(taker, address_from_topic(t[1]));
    VORN_TRY(token_in, address_from_topic(t[2]));
    VORN_TRY(token_out, address_from_topic(t[3]));
    const auto word = [&](std::size_t i) { return words.substr(64 * i, 64); };
    const auto amount = [&](std::size_t i) { return json::Value(hex_integer(word(i))->to_string()); };
    json::Object out;
    out.push_back("transactionHash", std::move(transaction_hash));
    out.push_back("blockNumber", json::Value(std::move(block_number)));
    out.push_back("logIndex", json::Value(std::move(log_index)));
    out.push_back("taker", json::Value(std::move(taker)));
    out.push_back("tokenIn", json::Value(std::move(token_in)));
    out.push_back("tokenOut", json::Value(std::move(token_out)));
    out.push_back("amountIn", amount(1));
    out.push_back("amountOut", amount(4));
    out.push_back("minAmountOut", amount(0));
    out.push_back("quotedAmountIn", amount(2));
    out.push_back("quotedAmountOut", amount(3));
    out.push_back("routeTag", json::Value(concat("0x", word(8))));
    out.push_back("success", json::Value(hex_integer(word(9))->to_string() == "1"));
    out.push_back("raw", log);
    return json::Value(std::move(out));
}

}  // namespace vorn::exchanges::arcus::wallet_queries

namespace vorn::exchanges::arcus::spot {

namespace wq = wallet_queries;

namespace {

constexpr std::string_view kDefaultSpender = "0x000000000022D473030F116dDEE9F6B43aC78BA3";
constexpr std::string_view kMainnetShell = "0x4262efBd176F02824af27010bEa218429c33c7E8";
constexpr std::string_view kTestnetShell = "0x528B30910B3ef5a615cDC3847F273947dc474519";
constexpr std::size_t kBatch = 25;

json::Value rpc_body(std::uint64_t id, std::string_view method, json::Value params) {
    json::Object o;
    o.push_back("jsonrpc", json::Value("2.0"));
    o.push_back("id", json::Value::from_u64(id));
    o.push_back("method", json::Value(method));
    o.push_back("params", std::move(params));
    return json::Value(std::move(o));
}

json::Value call_params(std::string_view to, std::string_view data) {
    json::Object call;
    call.push_back("to", json::Value(to));
    call.push_back("data", json::Value(data));
    json::Array params;
    params.push_back(json::Value(std::move(call)));
    params.push_back(json::Value("latest"));
    return json::Value(std::move(params));
}

// [value]
json::Value single(json::Value value) {
    json::Array params;
    params.push_back(std::move(value));
    return json::Value(std::move(params));
}

// [address, "latest"]
json::Value latest_params(std::string_view address) {
    json::Array params;
    params.push_back(json::Value(address));
    params.push_back(json::Value("latest"));
    return json::Value(std::move(params));
}

std::string balance_call(std::string_view wallet) { return concat("0x70a08231", wq::encode_address(wallet)); }

std::string hex_block(std::uint64_t n) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    do {
        out.push_back(digits[n & 15]);
        n >>= 4;
    } while (n);
    std::reverse(out.begin(), out.end());
    return concat("0x", out);
}

const std::vector<WalletOp>& wallet_ops() {
    static const auto* ops = new std::vector<WalletOp>{
        {"get_native_balance", {"address"}},
        {"get_token_balance", {"address", "token"}},
        {"get_balances", {"address", "tokens_json", "include_wrapped"}},
        {"get_allowance", {"address", "token", "spender"}},
        {"get_block_number", {}},
        {"get_transaction_receipt", {"tx_hash"}},
        {"get_trade_history", {"address", "from_block", "to_block", "token_in", "token_out", "swap_shell"}},
    };
    return *ops;
}

}  // namespace

Result<std::string> ArcusSpotClient::wallet_address(const ParamMap& map) const {
    std::string address;
    if (const std::string* given = params::find(map, "address")) {
        address = *given;
    } else if (wallet_address_) {
        address = *wallet_address_;
    } else {
        return fail_message("Arcus Spot wallet address is required");
    }
    VORN_TRY_VOID(wq::validate_address(address));
    return address;
}

Task<json::Value> ArcusSpotClient::rpc_post(json::Value body) const {
    http::HttpRequest request(http::HttpMethod::Post, rpc_url_, "");
    request.set_json(std::move(body));
    VORN_CO_TRY(response, co_await http_.execute(std::move(request)));
    VORN_CO_TRY_VOID(response.ensure_success());
    co_return response.json();
}

Task<json::Value> ArcusSpotClient::rpc_call(std::string method, json::Value params) const {
    VORN_CO_TRY(answer, co_await rpc_post(rpc_body(1, method, std::move(params))));
    if (const auto* error = answer.get("error")) {
        co_return fail(VornError::runtime(fill("Arcus wallet RPC {} failed: {}", method, error->dump())));
    }
    const auto* result = answer.get("result");
    if (!result) co_return fail(VornError::decode(fill("Arcus wallet RPC {} returned no result", method)));
    co_return *result;
}

Task<std::vector<json::Value>> ArcusSpotClient::rpc_batch(json::Array requests) const {
    const std::size_t n = requests.size();
    VORN_CO_TRY(answer, co_await rpc_post(json::Value(std::move(requests))));
    if (!answer.is_array()) co_return fail(VornError::decode("Arcus wallet RPC batch must return an array"));
    if (answer.as_array().size() != n) {
        co_return fail(VornError::decode("Arcus wallet RPC batch returned the wrong number of results"));
    }
    std::vector<std::optional<json::Value>> slots(n);
    for (const auto& element : answer.as_array()) {
        const auto* id_value = element.get("id");
        auto id = id_value && id_value->is_number() ? id_value->as_u64() : std::nullopt;
        if (!id || *id < 1 || *id > n) co_return fail(VornError::decode("Arcus wallet RPC batch ID is invalid"));
        if (slots[*id - 1]) co_return fail(VornError::decode("Arcus wallet RPC batch ID is duplicated"));
        if (const auto* error = element.get("error")) {
            co_return fail(VornError::runtime(fill("Arcus wallet RPC eth_call batch failed: {}", error->dump())));
        }
        const auto* result = element.get("result");
        if (!result) co_return fail(VornError::decode("Arcus wallet RPC batch result is missing"));
        slots[*id - 1] = *result;
    }
    std::vector<json::Value> out;
    out.reserve(n);
    for (auto& s : slots) out.push_back(std::move(*s));
    co_return out;
}

Task<std::monostate> ArcusSpotClient::verify_rpc_chain() const {
    VORN_CO_TRY(result, co_await rpc_call("eth_chainId", json::Value(json::Array())));
    VORN_CO_TRY(chain, wq::quantity_u64(result));
    if (!chain) co_return fail(VornError::decode("Arcus wallet RPC returned an invalid chain ID"));
    if (*chain != chain_id_) {
        co_return fail_message(fill("Arcus wallet RPC chain ID {} does not match selected network {}",
                                    std::to_string(*chain), std::to_string(chain_id_)));
    }
    co_return std::monostate{};
}

Task<json::Value> ArcusSpotClient::eth_call(std::string to, std::string data) const {
    co_return co_await rpc_call("eth_call", call_params(to, data));
}

Task<std::string> ArcusSpotClient::token_balance(std::string token, std::string wallet) const {
    VORN_CO_TRY(result, co_await eth_call(std::move(token), balance_call(wallet)));
    co_return wq::decimal_token_quantity(result);
}

Task<std::vector<std::string>> ArcusSpotClient::token_balances(std::string wallet,
                                                               std::vector<std::string> tokens) const {
    std::vector<std::string> out;
    out.reserve(tokens.size());
    for (std::size_t start = 0; start < tokens.size(); start += kBatch) {
        const std::size_t end = std::min(tokens.size(), start + kBatch);
        if (end - start == 1) {
            VORN_CO_TRY(balance, co_await token_balance(tokens[start], wallet));
            out.push_back(std::move(balance));
            continue;
        }
        json::Array requests;
        for (std::size_t i = start; i < end; ++i) {
            requests.push_back(rpc_body(i - start + 1, "eth_call", call_params(tokens[i], balance_call(wallet))));
        }
        auto results = co_await rpc_batch(std::move(requests));
        if (results) {
            for (const auto& r : *results) {
                VORN_CO_TRY(balance, wq::decimal_token_quantity(r));
                out.push_back(std::move(balance));
            }
            continue;
        }
        // A node that refuses the batch still answers one call per token.
        for (std::size_t i = start; i < end; ++i) {
            VORN_CO_TRY(balance, co_await token_balance(tokens[i], wallet));
            out.push_back(std::move(balance));
        }
    }
    co_return out;
}

Task<json::Value> ArcusSpotClient::balances(ParamMap map) const {
    VORN_CO_TRY(wallet, wallet_address(map));
    bool include_wrapped = true;
    if (const std::string* w = params::find(map, "include_wrapped")) {
        if (*w != "true" && *w != "false") co_return fail_message("Arcus spot include_wrapped must be true or false");
        include_wrapped = *w == "true";
    }
    json::Array list;
    if (const std::string* text = params::find(map, "tokens_json")) {
        auto parsed = json::parse(*text);
        if (!parsed) co_return fail_message("invalid Arcus spot tokens_json");
        if (!parsed->is_array()) co_return fail_message("Arcus spot tokens_json must be an array");
        list = std::move(parsed->as_array());
    } else {
        static const Entry kTokens{.name = "get_tokens"};
        VORN_CO_TRY(tokens, co_await router_request(kTokens, {}));
        if (!tokens.data.is_array()) co_return fail(VornError::decode("Arcus spot token list must be an array"));
        list = std::move(tokens.data.as_array());
    }
    VORN_CO_TRY(native, co_await rpc_call("eth_getBalance", latest_params(wallet)));
    VORN_CO_TRY(native_balance, wq::decimal_quantity(native));
    std::vector<json::Object> entries;
    std::vector<std::string> addresses;
    std::set<std::string> seen;
    for (const auto& element : list) {
        std::string address;
        const json::Value* symbol = nullptr;
        const json::Value* decimals = nullptr;
        const json::Value* wrapped = nullptr;
        if (element.is_string()) {
            address = element.as_string();
        } else {
            const auto* a = element.get("address");
            if (!a || !a->is_string()) co_return fail_message("Arcus spot token address is required");
            address = a->as_string();
            symbol = element.get("symbol");
            decimals = element.get("decimals");
            wrapped = element.get("wrappedTokenAddress");
        }
        VORN_CO_TRY_VOID(wq::validate_address(address));
        const bool has_symbol = symbol && symbol->is_string();
        const bool has_decimals = decimals && decimals->is_number() && decimals->as_u64();
        if (seen.insert(text::ascii_lower(address)).second) {
            json::Object e;
            e.push_back("token", json::Value(address));
            e.push_back("kind", json::Value("underlying"));
            if (has_symbol) e.push_back("symbol", *symbol);
            if (has_decimals) e.push_back("decimals", *decimals);
            entries.push_back(std::move(e));
            addresses.push_back(address);
        }
        if (include_wrapped && wrapped && wrapped->is_string() && !wrapped->as_string().empty()) {
            const std::string& w = wrapped->as_string();
            VORN_CO_TRY_VOID(wq::validate_address(w));
            if (seen.insert(text::ascii_lower(w)).second) {
                json::Object e;
                e.push_back("token", json::Value(w));
                e.push_back("kind", json::Value("wrapped"));
                e.push_back("underlyingToken", json::Value(address));
                if (has_symbol) e.push_back("underlyingSymbol", *symbol);
                if (has_decimals) e.push_back("decimals", *decimals);
                entries.push_back(std::move(e));
                addresses.push_back(w);
            }
        }
    }
    VORN_CO_TRY(token_amounts, co_await token_balances(wallet, addresses));
    json::Array out;
    json::Object native_entry;
    native_entry.push_back("symbol", json::Value("ETH"));
    native_entry.push_back("decimals", json::Value::from_u64(18));
    native_entry.push_back("balance", json::Value(std::move(native_balance)));
    out.push_back(json::Value(std::move(native_entry)));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].push_back("balance", json::Value(std::move(token_amounts[i])));
        out.push_back(json::Value(std::move(entries[i])));
    }
    json::Object result;
    result.push_back("chainId", json::Value::from_u64(chain_id_));
    result.push_back("address", json::Value(std::move(wallet)));
    result.push_back("balances", json::Value(std::move(out)));
    co_return json::Value(std::move(result));
}

Task<json::Value> ArcusSpotClient::trade_history(ParamMap map) const {
    VORN_CO_TRY(wallet, wallet_address(map));
    VORN_CO_TRY(from_text, wq::required(map, "from_block"));
    VORN_CO_TRY(from, wq::decimal_block(from_text));
    std::optional<std::uint64_t> to;
    if (const std::string* t = params::find(map, "to_block")) {
        VORN_CO_TRY(n, wq::decimal_block(*t));
        if (n < from) co_return fail_message("Arcus spot to_block must not precede from_block");
        to = n;
    }
    std::string shell(chain_id_ == kTestnetChainId ? kTestnetShell : kMainnetShell);
    if (const std::string* s = params::find(map, "swap_shell")) shell = *s;
    VORN_CO_TRY_VOID(wq::validate_address(shell));
    const std::string* token_in = params::find(map, "token_in");
    if (token_in) VORN_CO_TRY_VOID(wq::validate_address(*token_in));
    const std::string* token_out = params::find(map, "token_out");
    if (token_out) VORN_CO_TRY_VOID(wq::validate_address(*token_out));
    json::Array topics;
    topics.push_back(json::Value(wq::swap_event_topic()));
    topics.push_back(json::Value(wq::topic_address(wallet)));
    topics.push_back(token_in ? json::Value(wq::topic_address(*token_in)) : json::Value());
    topics.push_back(token_out ? json::Value(wq::topic_address(*token_out)) : json::Value());
    json::Object filter;
    filter.push_back("address", json::Value(shell));
    filter.push_back("fromBlock", json::Value(hex_block(from)));
    filter.push_back("toBlock", json::Value(to ? hex_block(*to) : std::string("latest")));
    filter.push_back("topics", json::Value(std::move(topics)));
    VORN_CO_TRY(logs, co_await rpc_call("eth_getLogs", single(json::Value(std::move(filter)))));
    if (!logs.is_array()) co_return fail(VornError::decode("Arcus wallet RPC eth_getLogs result must be an array"));
    json::Array trades;
    for (const auto& log : logs.as_array()) {
        VORN_CO_TRY(trade, wq::decode_swap_log(log));
        trades.push_back(std::move(trade));
    }
    json::Object result;
    result.push_back("chainId", json::Value::from_u64(chain_id_));
    result.push_back("address", json::Value(std::move(wallet)));
    result.push_back("trades", json::Value(std::move(trades)));
    co_return json::Value(std::move(result));
}

std::span<const WalletOp> wallet_operations() { return wallet_ops(); }

Task<ValidatedResponse> ArcusSpotClient::wallet_request(const Entry& entry, Params pairs) const {
    const WalletOp* op = entry.op;
    const std::string_view name = op->name;
    ParamMap map = params::collect(pairs);
    for (const auto& [k, v] : map) {
        if (std::find(op->allowed.begin(), op->allowed.end(), k) == op->allowed.end()) {
            co_return fail_message(fill("unknown Arcus spot wallet parameter: {}", k));
        }
    }
    if (name != "get_block_number" && name != "get_transaction_receipt") VORN_CO_TRY_VOID(wallet_address(map));
    if (name == "get_token_balance" || name == "get_allowance") VORN_CO_TRY_VOID(wq::required_address(map, "token"));
    if (name == "get_trade_history") {
        VORN_CO_TRY(from, wq::required(map, "from_block"));
        VORN_CO_TRY_VOID(wq::decimal_block(from));
    }
    if (name == "get_transaction_receipt") {
        VORN_CO_TRY(hash, wq::required(map, "tx_hash"));
        VORN_CO_TRY_VOID(wq::validate_hash(hash));
    }
    VORN_CO_TRY_VOID(co_await verify_rpc_chain());

    json::Value data;
    const auto chain = json::Value::from_u64(chain_id_);
    if (name == "get_native_balance") {
        VORN_CO_TRY(wallet, wallet_address(map));
        VORN_CO_TRY(result, co_await rpc_call("eth_getBalance", latest_params(wallet)));
        VORN_CO_TRY(balance, wq::decimal_quantity(result));
        json::Object o;
        o.push_back("chainId", chain);
        o.push_back("address", json::Value(std::move(wallet)));
        o.push_back("symbol", json::Value("ETH"));
        o.push_back("decimals", json::Value::from_u64(18));
        o.push_back("balance", json::Value(std::move(balance)));
        data = json::Value(std::move(o));
    } else if (name == "get_token_balance") {
        VORN_CO_TRY(wallet, wallet_address(map));
        VORN_CO_TRY(token, wq::required_address(map, "token"));
        VORN_CO_TRY(balance, co_await token_balance(token, wallet));
        json::Object o;
        o.push_back("chainId", chain);
        o.push_back("address", json::Value(std::move(wallet)));
        o.push_back("token", json::Value(std::move(token)));
        o.push_back("balance", json::Value(std::move(balance)));
        data = json::Value(std::move(o));
    } else if (name == "get_allowance") {
        VORN_CO_TRY(owner, wallet_address(map));
        VORN_CO_TRY(token, wq::required_address(map, "token"));
        const std::string* given = params::find(map, "spender");
        std::string spender = given ? *given : std::string(kDefaultSpender);
        VORN_CO_TRY_VOID(wq::validate_address(spender));
        VORN_CO_TRY(result, co_await eth_call(token, concat("0xdd62ed3e", wq::encode_address(owner), wq::encode_address(spender))));
        VORN_CO_TRY(allowance, wq::decimal_quantity(result));
        json::Object o;
        o.push_back("chainId", chain);
        o.push_back("address", json::Value(std::move(owner)));
        o.push_back("token", json::Value(std::move(token)));
        o.push_back("spender", json::Value(std::move(spender)));
        o.push_back("allowance", json::Value(std::move(allowance)));
        data = json::Value(std::move(o));
    } else if (name == "get_block_number") {
        VORN_CO_TRY(result, co_await rpc_call("eth_blockNumber", json::Value(json::Array())));
        VORN_CO_TRY(block, wq::decimal_quantity(result));
        json::Object o;
        o.push_back("chainId", chain);
        o.push_back("blockNumber", json::Value(std::move(block)));
        data = json::Value(std::move(o));
    } else if (name == "get_transaction_receipt") {
        VORN_CO_TRY(hash, wq::required(map, "tx_hash"));
        VORN_CO_TRY(result, co_await rpc_call("eth_getTransactionReceipt", single(json::Value(hash))));
        data = std::move(result);
    } else if (name == "get_balances") {
        VORN_CO_TRY(result, co_await balances(std::move(map)));
        data = std::move(result);
    } else {
        VORN_CO_TRY(result, co_await trade_history(std::move(map)));
        data = std::move(result);
    }
    co_return ValidatedResponse{200, {}, std::move(data)};
}

}  // namespace vorn::exchanges::arcus::spot
