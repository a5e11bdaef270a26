// The exchange kit on a neutral test exchange: table rows, the request
// steps, the engine end to end against a local host that checks the
// signature with its own HMAC, the name index, the parameter view and the
// number readers.

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../support/http_test_server.hpp"
#include "crypto/crypto.hpp"
#include "error/text.hpp"
#include "kit/dispatch.hpp"
#include "kit/numbers.hpp"
#include "kit/params.hpp"
#include "kit/table/engine.hpp"
#include "http/runtime.hpp"
#include "url/url.hpp"

namespace vorn::exchange {
namespace {

using table::Row;
using table::Table;

constexpr std::string_view kRows = R"([
{"name": "get_ticker", "method": "GET", "path": "/v1/ticker", "auth": "public",
 "fields": [{"name": "symbol", "required": true}, {"name": "limit", "kind": "uint"}],
 "accepts": ["product_symbol"]},
{"name": "place_order", "method": "POST", "path": "/v1/order", "host": "trade",
 "fields": [{"name": "symbol", "required": true},
            {"name": "side", "required": true, "choices": ["BUY", "SELL"]},
            {"name": "quantity", "kind": "decimal", "required": true},
            {"name": "client_id", "wire": "clientOrderId", "location": "header"},
            {"name": "reduce_only", "wire": "reduceOnly", "kind": "bool"},
            {"name": "legs", "kind": "array"}],
 "accepts": ["product_symbol"], "max_legs": "4"},
{"name": "cancel_all", "method": "DELETE", "path": "/v1/orders", "body": "form",
 "fields": [{"name": "window", "kind": "int"}]},
{"name": "transfer", "method": "POST", "path": "/v1/transfer", "body": "form", "auth": "key",
 "fields": [{"name": "amount", "kind": "decimal", "required": true, "location": "body"}]},
{"name": "get_ticker", "method": "GET", "path": "/v1/private-ticker"}
])";

const Table& sample_table() {
    static const table::EmbeddedText text{"sample", "rows", kRows};
    static const Table t(std::span(&text, 1));
    return t;
}

constexpr ParamTexts kTexts{
    .unknown = "unsupported Sample parameter: {}",
    .duplicate = "duplicate Sample parameter: {}",
    .blank = "Sample parameter {} must not be empty",
    .integer = "invalid Sample integer {}: {}",
    .negative = "Sample parameter {} must not be negative",
    .boolean = "Sample {} must be true or false, not {}",
    .decimal = "Sample {} must be a positive decimal, not {}",
    .one_of = "invalid Sample {}: {}; expected one of {}",
    .range = "Sample parameter {} must be between {} and {}",
    .order = "Sample {} must not be after {}",
};

TEST(TableRows, DefaultsAndMembers) {
    const Table& t = sample_table();
    ASSERT_EQ(t.size(), 5u);
    const Row* ticker = t.find("get_ticker");
    ASSERT_NE(ticker, nullptr);
    EXPECT_EQ(ticker->path, "/v1/ticker");  // the first row of a name
    EXPECT_TRUE(ticker->is_public());
    EXPECT_EQ(ticker->body, table::Body::Query);
    EXPECT_EQ(ticker->field("limit")->wire, "limit");
    EXPECT_EQ(ticker->field("symbol")->kind, "str");
    EXPECT_EQ(ticker->accepts, (std::vector<std::string_view>{"symbol", "limit", "product_symbol"}));
    EXPECT_EQ(t.find("get_ticker", false)->path, "/v1/private-ticker");
    EXPECT_EQ(t.find("get_ticker", true), ticker);
    EXPECT_EQ(t.find("nope"), nullptr);

    const Row* order = t.find("place_order");
    EXPECT_EQ(order->auth, table::Auth::Signed);
    EXPECT_EQ(order->body, table::Body::Json);  // writes default to JSON
    EXPECT_EQ(order->host, "trade");
    EXPECT_EQ(order->text("max_legs"), "4");
    EXPECT_EQ(order->field("side")->choices, (std::vector<std::string_view>{"BUY", "SELL"}));
    EXPECT_EQ(order->field("client_id")->location, "header");
    EXPECT_EQ(order->field("client_id")->spec.location, "header");
    EXPECT_EQ(order->field("side")->location, "");
    EXPECT_EQ(t.find("cancel_all")->body, table::Body::Form);
    EXPECT_EQ(t.find("transfer")->auth, table::Auth::Key);
    // Where a field travels is the exchange's word, kept for its own steps.
    EXPECT_EQ(t.find("transfer")->field("amount")->location, "body");
    EXPECT_EQ(t.find("transfer")->field("amount")->spec.location, "body");
    EXPECT_EQ(ticker->field("symbol")->location, "");
}

TEST(TableRows, WriteBodyDefaultComesFromTheExchange) {
    static const table::EmbeddedText text{"sample", "rows", kRows};
    const Table t(std::span(&text, 1), table::Options{.write_body = table::Body::Form});
    EXPECT_EQ(t.find("place_order")->body, table::Body::Form);
    EXPECT_EQ(t.find("get_ticker")->body, table::Body::Query);
}

TEST(TableRowsDeathTest, MalformedRowsStopWithTheFileAndRow) {
    const table::EmbeddedText bad{"sample", "broken", R"([{"name": "x", "method": "FETCH", "path": "/x"}])"};
    EXPECT_DEATH(Table(std::span(&bad, 1)), "sample/broken.json row 0: row x needs a method");
}

TEST(TableRowsDeathTest, KindsHaveOneSpellingEach) {
    for (const char* kind : {"integer", "string", "boolean", "d", "Int"}) {
        const std::string rows =
            fill(R"([{"name": "x", "method": "GET", "path": "/x", "fields": [{"name": "n", "kind": "{}"}]}])", kind);
        const table::EmbeddedText bad{"sample", "kinds", rows};
        EXPECT_DEATH(Table(std::span(&bad, 1)), fill("sample/kinds.json row 0: field n: unknown kind \"{}\"", kind));
    }
}

TEST(TableRowsDeathTest, MalformedGroupsStopWithTheRow) {
    struct Case {
        const char* group;
        const char* message;
    };
    for (const Case& c : std::vector<Case>{
             {R"({"rule": "one", "names": ["a", "b"], "text": "t"})",
              "row x: a group's \"rule\" is at_least_one, exactly_one or at_most_one"},
             {R"({"rule": "exactly_one", "names": ["a", "c"], "text": "t"})", "row x: group name c is not accepted"},
             {R"({"rule": "exactly_one", "names": ["a"], "text": "t"})", "row x: a group names two or more parameters"},
             {R"({"rule": "at_most_one", "names": ["a", "b"]})", "row x: a group needs its \"text\""},
         }) {
        const std::string rows = fill(R"([{"name": "x", "method": "GET", "path": "/x",
                                            "fields": [{"name": "a"}, {"name": "b"}], "groups": [{}]}])",
                                      c.group);
        const table::EmbeddedText bad{"sample", "groups", rows};
        EXPECT_DEATH(Table(std::span(&bad, 1)), c.message) << c.group;
    }
}

TEST(TableRows, SocketOperationsNeedNoMethodOrPath) {
    const table::EmbeddedText text{"sample", "socket", R"([
{"name": "spot:order.place", "auth": "signed", "fields": [{"name": "symbol", "required": true}, {"name": "price", "kind": "decimal"}]},
{"name": "spot:ping", "auth": "public"},
{"name": "spot:depth", "method": "GET", "path": "/depth"}
])"};
    const Table t(std::span(&text, 1), table::Options{.socket = true});
    ASSERT_EQ(t.size(), 3u);
    const Row* place = t.find("spot:order.place");
    ASSERT_NE(place, nullptr);
    EXPECT_TRUE(place->path.empty());
    EXPECT_TRUE(place->is_signed());
    EXPECT_EQ(place->field("price")->kind, "decimal");
    EXPECT_TRUE(place->field("symbol")->required);
    EXPECT_TRUE(t.find("spot:ping")->is_public());
    EXPECT_EQ(t.find("spot:depth")->path, "/depth");
    EXPECT_EQ(t.find("spot:depth")->method, http::HttpMethod::Get);
}

TEST(TableRowsDeathTest, SocketRowsAreHttpRowsOnlyWhenTheTableSaysSo) {
    const table::EmbeddedText text{"sample", "socket", R"([{"name": "spot:ping", "auth": "public"}])"};
    EXPECT_DEATH(Table(std::span(&text, 1)), "sample/socket.json row 0: row spot:ping needs a path");
    const table::EmbeddedText bad{"sample", "socket", R"([{"name": "spot:ping", "method": "PING"}])"};
    EXPECT_DEATH(Table(std::span(&bad, 1), table::Options{.socket = true}), "row spot:ping needs a method");
}

// ---- the request steps ----

struct StepCase {
    const char* what;
    const char* op;
    Params params;
    const char* error;  // empty: accepted
};

Status run_steps(const StepCase& c) {
    const Row& row = *sample_table().find(c.op);
    const ParamView view(c.params, kTexts);
    const table::SymbolAlias alias{.both = "provide only one symbol parameter"};
    VORN_TRY_VOID(table::check_names(row, c.params, kTexts));
    VORN_TRY_VOID(table::check_required(row, view, alias));
    VORN_TRY_VOID(table::check_alias(view, alias));
    for (const auto& f : row.fields) VORN_TRY_VOID(table::check_kind(f, view));
    return table::check_choices(row, view);
}

TEST(TableSteps, RefusalsCarryTheExchangeTexts) {
    const std::vector<StepCase> cases = {
        {"accepted", "place_order", {{"symbol", "X"}, {"side", "BUY"}, {"quantity", "1.5"}}, ""},
        {"product symbol meets a required symbol", "get_ticker", {{"product_symbol", "X-Y"}}, ""},
        {"unknown name", "get_ticker", {{"symbol", "X"}, {"cursor", "1"}}, "unsupported Sample parameter: cursor"},
        {"duplicate", "get_ticker", {{"symbol", "X"}, {"symbol", "Y"}}, "duplicate Sample parameter: symbol"},
        {"blank", "get_ticker", {{"symbol", "\u3000"}}, "Sample parameter symbol must not be empty"},
        {"missing", "place_order", {{"symbol", "X"}, {"side", "BUY"}}, "missing required parameter: quantity"},
        {"both symbols", "get_ticker", {{"symbol", "X"}, {"product_symbol", "X-Y"}},
         "provide only one symbol parameter"},
        {"choices", "place_order", {{"symbol", "X"}, {"side", "buy"}, {"quantity", "1"}},
         "invalid Sample side: buy; expected one of BUY, SELL"},
        {"decimal", "place_order", {{"symbol", "X"}, {"side", "BUY"}, {"quantity", "-1"}},
         "Sample quantity must be a positive decimal, not -1"},
        {"boolean", "place_order", {{"symbol", "X"}, {"side", "BUY"}, {"quantity", "1"}, {"reduce_only", "yes"}},
         "Sample reduce_only must be true or false, not yes"},
        {"unsigned", "get_ticker", {{"symbol", "X"}, {"limit", "-5"}},
         "invalid Sample integer limit: invalid digit found in string"},
        {"signed too small", "cancel_all", {{"window", "-9223372036854775809"}},
         "invalid Sample integer window: number too small to fit in target type"},
    };
    for (const auto& c : cases) {
        auto st = run_steps(c);
        if (std::string_view(c.error).empty()) {
            EXPECT_TRUE(st.has_value()) << c.what << ": " << (st ? "" : st.error().text());
        } else {
            ASSERT_FALSE(st.has_value()) << c.what;
            EXPECT_EQ(st.error().kind(), VornError::Kind::Message) << c.what;
            EXPECT_EQ(st.error().text(), c.error) << c.what;
        }
    }
}

TEST(TableSteps, RequestPairsUseWireNamesAndMapTheProductSymbol) {
    const Row& row = *sample_table().find("place_order");
    const Params params = {{"client_id", "c1"}, {"product_symbol", "BTC-USDT"}, {"side", "SELL"}, {"quantity", "2"}};
    int calls = 0;
    auto pairs = table::request_pairs(row, params, table::SymbolAlias{}, [&](std::string_view p) -> Result<std::string> {
        ++calls;
        EXPECT_EQ(p, "BTC-USDT");
        return std::string("BTCUSDT");
    });
    ASSERT_TRUE(pairs);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(*pairs, (Params{{"clientOrderId", "c1"}, {"side", "SELL"}, {"quantity", "2"}, {"symbol", "BTCUSDT"}}));

    auto refused = table::request_pairs(row, params, table::SymbolAlias{},
                                        [](std::string_view) -> Result<std::string> { return fail_message("no row"); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "no row");
}

TEST(TableSteps, BodiesFollowTheRow) {
    const Table& t = sample_table();
    auto query = table::build_request(*t.find("get_ticker"), "https://h", {{"symbol", "A B"}, {"limit", "5"}});
    ASSERT_TRUE(query);
    EXPECT_EQ(query->query_pairs, (Params{{"symbol", "A B"}, {"limit", "5"}}));
    EXPECT_TRUE(query->body_empty());

    auto form = table::build_request(*t.find("cancel_all"), "https://h", {{"window", "5"}});
    ASSERT_TRUE(form && form->form_body());
    EXPECT_EQ(form->method, http::HttpMethod::Delete);
    EXPECT_EQ(form->form_body()->pairs, (Params{{"window", "5"}}));

    auto json = table::build_request(
        *t.find("place_order"), "https://h",
        {{"symbol", "X"}, {"quantity", "0.10"}, {"reduceOnly", "true"}, {"legs", "[1,2]"}, {"extra", "7"}});
    ASSERT_TRUE(json && json->json_body());
    EXPECT_EQ(json->json_body()->dump(), R"({"symbol":"X","quantity":"0.10","reduceOnly":true,"legs":[1,2],"extra":"7"})");

    auto bad = table::build_request(*t.find("place_order"), "https://h", {{"legs", "[1,"}});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind(), VornError::Kind::Message);
}

// ---- the engine end to end ----

// Signs like a typical HMAC exchange: hex HMAC-SHA256 of the query text (or
// the JSON body) in a header, with the key in another.
class SampleSigner final : public RequestSigner {
public:
    Status sign(HttpRequest& request, std::uint64_t now_ms) const override {
        request.add_query("timestamp", std::to_string(now_ms));
        std::string payload = url::form_encode_pairs(request.query_pairs);
        if (const auto* body = request.json_body()) payload += body->dump();
        VORN_TRY(sig, crypto::hmac_sha256_hex(crypto::as_bytes("s3cret"), crypto::as_bytes(payload)));
        request.set_header("X-SAMPLE-KEY", "k1");
        request.set_header("X-SAMPLE-SIGN", std::move(sig));
        return {};
    }
};

struct Seen {
    std::string method, target, body, key, sign;
};

class SampleHost {
public:
    SampleHost() : server_([this](const ::vorn::test::support::HttpRequest& r) { return serve(r); }) {}
    std::string base_url() const { return server_.base_url(); }
    std::vector<Seen> seen() {
        std::lock_guard lk(mu_);
        return seen_;
    }

private:
    ::vorn::test::support::HttpReply serve(const ::vorn::test::support::HttpRequest& r) {
        auto headers = ::vorn::test::support::lower_case_headers(r);
        Seen s{std::string(r.method_string()), std::string(r.target()), r.body(), headers["x-sample-key"],
               headers["x-sample-sign"]};
        std::lock_guard lk(mu_);
        seen_.push_back(s);
        return {200, R"({"ok":true})", {}};
    }
    std::mutex mu_;
    std::vector<Seen> seen_;
    ::vorn::test::support::HttpTestServer server_;
};

class SampleClient {
public:
    explicit SampleClient(std::string base) : base_(std::move(base)), http_(*ExchangeHttpClient::create(std::chrono::seconds(5))) {
        http_.set_signer(std::make_shared<SampleSigner>());
    }
    const ParamTexts& param_texts() const { return kTexts; }
    std::optional<table::SymbolAlias> symbol_alias(const Row&) const { return table::SymbolAlias{}; }
    Result<std::string> exchange_symbol(std::string_view p) const {
        std::string s;
        for (char c : p)
            if (c != '-') s += c;
        return s;
    }
    Status rules(const Row& row, const ParamView& params) const {
        if (row.name == "place_order" && params.get("side") == "SELL" && !params.has("client_id")) {
            return fail_message("Sample: a sell needs client_id");
        }
        return {};
    }
    Result<std::string> base_url(const Row&) const { return base_; }
    boost::asio::awaitable<Result<ValidatedResponse>> execute(const Row& row, HttpRequest request) const {
        if (row.auth == table::Auth::Key) request.set_header("X-SAMPLE-KEY", "k1");
        return http_.execute(std::move(request), row.is_signed());
    }

    // The named operations through one index, rows first, then a family.
    boost::asio::awaitable<Result<ValidatedResponse>> row_request(const NameIndex<SampleClient>::Entry& e,
                                                                  Params params) const {
        co_return co_await table::send(*this, *e.row, std::move(params));
    }
    boost::asio::awaitable<Result<ValidatedResponse>> family_request(const NameIndex<SampleClient>::Entry& e,
                                                                     Params) const {
        co_return ValidatedResponse{299, {}, json::Value(std::string(e.name))};
    }
    static const NameIndex<SampleClient>& index() {
        static const NameIndex<SampleClient> ix = [] {
            NameIndex<SampleClient> x;
            x.add_rows(sample_table(), [](const Row& r) { return !r.is_public(); }, &SampleClient::row_request);
            x.add_family({"place_order", "get_wallet"}, &SampleClient::family_request);
            return x;
        }();
        return ix;
    }
    boost::asio::awaitable<Result<ValidatedResponse>> private_request(std::string name, Params params) const {
        const auto* entry = index().find(name);
        if (!entry) co_return fail_message("unsupported Sample private method: " + name);
        co_return co_await entry->call(*this, std::move(params));
    }

private:
    std::string base_;
    ExchangeHttpClient http_;
};

TEST(TableEngine, SignedPostAndPublicGetOnTheWire) {
    SampleHost host;
    SampleClient client(host.base_url());
    const Table& t = sample_table();

    auto order = http::block_on(table::send(client, *t.find("place_order"),
                                            {{"product_symbol", "BTC-USDT"}, {"side", "BUY"}, {"quantity", "1"},
                                             {"reduce_only", "false"}}));
    ASSERT_TRUE(order) << order.error().display();
    EXPECT_EQ(order->data.dump(), R"({"ok":true})");

    auto ticker = http::block_on(table::send(client, *t.find("get_ticker"), {{"symbol", "A&B=C"}, {"limit", "+5"}}));
    ASSERT_TRUE(ticker) << ticker.error().display();

    auto seen = host.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, R"({"side":"BUY","quantity":"1","reduceOnly":false,"symbol":"BTCUSDT"})");
    ASSERT_TRUE(seen[0].target.starts_with("/v1/order?timestamp="));
    const std::string query = seen[0].target.substr(seen[0].target.find('?') + 1);
    // The host recomputes the signature with its own HMAC.
    std::string expected;
    for (unsigned char c : ::vorn::test::support::hmac_sha256("s3cret", query + seen[0].body)) {
        static constexpr char hex[] = "0123456789abcdef";
        expected += hex[c >> 4];
        expected += hex[c & 15];
    }
    EXPECT_EQ(seen[0].sign, expected);
    EXPECT_EQ(seen[0].key, "k1");

    EXPECT_EQ(seen[1].method, "GET");
    EXPECT_EQ(seen[1].target, "/v1/ticker?symbol=A%26B%3DC&limit=%2B5");
    EXPECT_EQ(seen[1].sign, "");  // public: no signature
}

TEST(TableEngine, RefusedRequestsSendNothing) {
    SampleHost host;
    SampleClient client(host.base_url());
    const Table& t = sample_table();
    auto ruled = http::block_on(table::send(client, *t.find("place_order"),
                                            {{"symbol", "X"}, {"side", "SELL"}, {"quantity", "1"}}));
    ASSERT_FALSE(ruled);
    EXPECT_EQ(ruled.error().text(), "Sample: a sell needs client_id");
    auto missing = http::block_on(table::send(client, *t.find("transfer"), {}));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "missing required parameter: amount");
    EXPECT_TRUE(host.seen().empty());
}

TEST(TableEngine, GroupsAreCheckedAfterChoices) {
    static const table::EmbeddedText text{"sample", "amend", R"([
{"name": "amend_order", "method": "POST", "path": "/v1/amend",
 "fields": [{"name": "order_id"}, {"name": "client_id"}, {"name": "price", "kind": "decimal"},
            {"name": "size", "kind": "decimal"}, {"name": "notional", "kind": "decimal"},
            {"name": "tif", "choices": ["GTC", "IOC"]}],
 "groups": [{"rule": "exactly_one", "names": ["order_id", "client_id"], "text": "Sample: give order_id or client_id"},
            {"rule": "at_least_one", "names": ["price", "size", "notional"], "text": "Sample: nothing to amend"},
            {"rule": "at_most_one", "names": ["size", "notional"], "text": "Sample: size or notional, not both"}]}
])"};
    static const Table t(std::span(&text, 1));
    const SampleClient client("https://h");
    struct Case {
        Params params;
        const char* error;  // empty: accepted
    };
    for (const Case& c : std::vector<Case>{
             {{{"order_id", "1"}, {"price", "2"}}, ""},
             {{{"client_id", "c"}, {"size", "1"}, {"tif", "IOC"}}, ""},
             {{{"price", "2"}}, "Sample: give order_id or client_id"},
             {{{"order_id", "1"}, {"client_id", "c"}, {"price", "2"}}, "Sample: give order_id or client_id"},
             {{{"order_id", "1"}}, "Sample: nothing to amend"},
             {{{"order_id", "1"}, {"size", "1"}, {"notional", "5"}}, "Sample: size or notional, not both"},
             {{{"tif", "FOK"}}, "invalid Sample tif: FOK; expected one of GTC, IOC"},
         }) {
        auto request = table::prepare(client, *t.find("amend_order"), c.params);
        EXPECT_EQ(request ? "" : request.error().text(), c.error);
    }
}

// An exchange that checks and places field by field, with a step of its own
// first: a row becomes its path and "wire=value" texts ("@" marks the
// product symbol).
struct FieldWalker {
    const ParamTexts& param_texts() const { return kTexts; }
    std::optional<table::SymbolAlias> symbol_alias(const Row&) const {
        return table::SymbolAlias{.both = "Sample: one symbol parameter"};
    }
    Status check(const Row&, const ParamView& params) const {
        if (params.has("halt")) return fail_message("Sample: halted");
        return {};
    }
    Status rules(const Row&, const ParamView& params) const {
        if (params.get("side") == "SELL" && !params.has("client_id")) {
            return fail_message("Sample: a sell needs client_id");
        }
        return {};
    }
    std::string start(const Row& row, const ParamView&) const { return std::string(row.path); }
    Status place(std::string& plan, const Row&, const table::Field& field, std::string_view value, bool product) const {
        if (field.kind == "decimal" && value == "0") return fail_message("Sample: quantity must not be zero");
        plan += concat(" ", field.wire, "=", product ? "@" : "", value);
        return {};
    }
};

TEST(TableEngine, FieldsAreCheckedAndPlacedInTableOrder) {
    static constexpr table::Step kOrder[] = {table::Step::Check, table::Step::Unknown, table::Step::Fields,
                                             table::Step::Rules};
    const Row& row = *sample_table().find("place_order");
    struct Case {
        const char* what;
        Params params;
        const char* outcome;  // the plan, or the refusal
    };
    const std::vector<Case> cases = {
        {"placed", {{"quantity", "1"}, {"client_id", "c"}, {"product_symbol", "X-Y"}, {"side", "BUY"}},
         "/v1/order symbol=@X-Y side=BUY quantity=1 clientOrderId=c"},
        {"own step first", {{"cursor", "1"}, {"halt", "1"}}, "Sample: halted"},
        {"unknown", {{"cursor", "1"}}, "unsupported Sample parameter: cursor"},
        {"missing in field order", {{"quantity", "x"}, {"side", "BUY"}}, "missing required parameter: symbol"},
        {"both symbols at the symbol field", {{"symbol", "A"}, {"product_symbol", "B"}},
         "Sample: one symbol parameter"},
        {"blank", {{"symbol", " "}, {"side", "BUY"}, {"quantity", "1"}}, "Sample parameter symbol must not be empty"},
        {"choices before a later field", {{"symbol", "A"}, {"side", "buy"}, {"quantity", "0"}},
         "invalid Sample side: buy; expected one of BUY, SELL"},
        {"placing before the rules", {{"symbol", "A"}, {"side", "SELL"}, {"quantity", "0"}},
         "Sample: quantity must not be zero"},
        {"rules last", {{"symbol", "A"}, {"side", "SELL"}, {"quantity", "1"}}, "Sample: a sell needs client_id"},
    };
    for (const auto& c : cases) {
        auto plan = table::prepare(FieldWalker{}, row, c.params, {.order = kOrder});
        EXPECT_EQ(plan ? *plan : plan.error().text(), c.outcome) << c.what;
    }
}

TEST(NameIndex, FirstEntryWinsAndRowsAreFound) {
    SampleHost host;
    SampleClient client(host.base_url());
    const auto& ix = SampleClient::index();
    // place_order is a private row and a family name: the row was added first.
    ASSERT_NE(ix.find("place_order"), nullptr);
    EXPECT_NE(ix.find("place_order")->row, nullptr);
    EXPECT_EQ(ix.find("get_ticker")->row->path, "/v1/private-ticker");  // the private row of the name
    EXPECT_EQ(ix.find("get_wallet")->row, nullptr);
    EXPECT_EQ(ix.find("get_nothing"), nullptr);

    auto family = http::block_on(client.private_request("get_wallet", {}));
    ASSERT_TRUE(family);
    EXPECT_EQ(family->status, 299);
    auto unknown = http::block_on(client.private_request("get_nothing", {}));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().text(), "unsupported Sample private method: get_nothing");
    EXPECT_TRUE(host.seen().empty());
}

// A family whose operations are records: each name's entry points at its own
// record, so one handler serves them all after one look-up.
struct SampleOp {
    std::string_view name;
    int code;
};
constexpr SampleOp kSampleOps[] = {{"get_wallet", 1}, {"get_fees", 2}};

class OpsClient {
public:
    using Index = NameIndex<OpsClient, SampleOp>;
    boost::asio::awaitable<Result<ValidatedResponse>> op_request(const Index::Entry& e, Params) const {
        co_return ValidatedResponse{static_cast<std::uint16_t>(200 + e.op->code), {}, json::Value(std::string(e.name))};
    }
    boost::asio::awaitable<Result<ValidatedResponse>> other_request(const Index::Entry& e, Params) const {
        co_return ValidatedResponse{299, {}, json::Value(e.op == nullptr)};
    }
};

TEST(NameIndex, FamilyRecordsAreFoundWithTheirNames) {
    OpsClient::Index ix;
    ix.add("get_fees", &OpsClient::other_request).add_ops(kSampleOps, &OpsClient::op_request);
    ASSERT_EQ(ix.size(), 2u);
    EXPECT_EQ(ix.find("get_wallet")->op, &kSampleOps[0]);
    EXPECT_EQ(ix.find("get_fees")->op, nullptr);  // added first, without a record
    const OpsClient client;
    auto wallet = http::block_on(ix.find("get_wallet")->call(client, {}));
    ASSERT_TRUE(wallet);
    EXPECT_EQ(wallet->status, 201);
    EXPECT_EQ(wallet->data.as_string(), "get_wallet");
    auto fees = http::block_on(ix.find("get_fees")->call(client, {}));
    ASSERT_TRUE(fees);
    EXPECT_EQ(fees->status, 299);
    EXPECT_TRUE(fees->data.as_bool());
}

// ---- the parameter view ----

std::string outcome(const Status& s);

TEST(ParamView, ReadersAndChecks) {
    const Params p = {{"a", " x "}, {"n", "12"}, {"a", "second"}, {"blank", " "}, {"neg", "-3"},
                      {"from", "20"}, {"to", "10"}};
    const ParamView v(p, kTexts);
    EXPECT_EQ(v.get("a"), " x ");
    EXPECT_EQ(v.values("a"), (std::vector<std::string_view>{" x ", "second"}));
    EXPECT_EQ(*v.required_text("a"), "x");
    EXPECT_EQ(v.required_text("blank").error().text(), "Sample parameter blank must not be empty");
    EXPECT_EQ(v.required("zz").error().text(), "missing required parameter: zz");
    EXPECT_EQ(**v.u64("n"), 12u);
    EXPECT_FALSE(*v.u64("zz"));
    EXPECT_EQ(v.non_negative("neg").error().text(), "Sample parameter neg must not be negative");
    EXPECT_EQ(v.no_duplicates().error().text(), "duplicate Sample parameter: a");
    EXPECT_EQ(v.no_blanks().error().text(), "Sample parameter blank must not be empty");
    EXPECT_EQ(v.allowed({"a", "n", "blank", "neg", "from"}).error().text(), "unsupported Sample parameter: to");
    EXPECT_EQ(v.time_order("from", "to").error().text(), "Sample from must not be after to");
    EXPECT_EQ(v.u64_range("n", 1, 10).error().text(), "Sample parameter n must be between 1 and 10");
    EXPECT_EQ(v.without({"a", "blank", "neg", "from", "to"}), (Params{{"n", "12"}}));
    EXPECT_EQ(v.only({"to", "n"}), (Params{{"n", "12"}, {"to", "10"}}));
    EXPECT_EQ(v.json("n")->value().dump(), "12");
    EXPECT_EQ(v.json("a").error().kind(), VornError::Kind::Message);
    // one_of reads the first value only; each_one_of every value of the name, in order.
    EXPECT_EQ(outcome(v.one_of("a", {" x ", "other"})), "ok");
    EXPECT_EQ(outcome(v.each_one_of("a", {" x ", "other"})), "invalid Sample a: second; expected one of  x , other");
    EXPECT_EQ(outcome(v.each_one_of("a", {"second", " x "})), "ok");
    EXPECT_EQ(outcome(v.each_one_of("zz", {"q"})), "ok");
}

std::string outcome(const Status& s) { return s ? "ok" : s.error().text(); }

// Each pair is checked whole (name, then value, then repeat) before the next
// one, so the first offending pair decides whichever rule it breaks.
TEST(ParamView, AllowedChecksPairByPair) {
    const std::vector<std::string_view> repeatable = {"r"};
    const PairRules strict{.blanks = false, .repeats = false, .repeatable = repeatable};
    struct Case {
        Params pairs;
        PairRules rules;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{{"x", " "}}, strict, "unsupported Sample parameter: x"},
        {{{"a", "1"}, {"a", "\u3000"}}, strict, "Sample parameter a must not be empty"},
        {{{"a", "\t"}, {"x", "1"}}, strict, "Sample parameter a must not be empty"},
        {{{"a", "1"}, {"b", "2"}, {"a", "3"}, {"x", "4"}}, strict, "duplicate Sample parameter: a"},
        {{{"r", "1"}, {"r", "2"}, {"b", "2"}, {"b", "3"}}, strict, "duplicate Sample parameter: b"},
        {{{"r", "1"}, {"a", ""}, {"a", " "}}, {.repeats = false}, "duplicate Sample parameter: a"},
        {{{"a", ""}, {"a", " "}, {"x", "1"}}, {.blanks = false}, "Sample parameter a must not be empty"},
        {{{"a", ""}, {"a", " "}, {"r", "1"}}, {}, "ok"},
        {{{"a", "1"}, {"r", "1"}, {"r", "2"}, {"b", "1"}}, strict, "ok"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(ParamView(c.pairs, kTexts).allowed({"a", "b", "r"}, c.rules)), c.expected);
    }

    const Params with_symbol = {{"product_symbol", "BTC-USDT"}, {"a", "1"}, {"c", "2"}};
    const auto accepts = [](std::string_view name) { return name == "product_symbol" || name == "a"; };
    EXPECT_EQ(outcome(ParamView(with_symbol, kTexts).allowed_if(accepts)), "unsupported Sample parameter: c");
}

TEST(ParamView, RequiredReadingsTakeBlanksAsTold) {
    struct Case {
        std::optional<std::string> value;
        Blank blank;
        const char* required;  // the value, or the message
        const char* json;      // the JSON text, or the start of the message
    };
    const std::vector<Case> cases = {
        {std::nullopt, Blank::passes, "missing required parameter: v", "missing required parameter: v"},
        {std::nullopt, Blank::refused, "missing required parameter: v", "missing required parameter: v"},
        {" ", Blank::passes, " ", "invalid JSON parameter v: "},
        {" ", Blank::refused, "Sample parameter v must not be empty", "Sample parameter v must not be empty"},
        {"\u00a0", Blank::absent, "missing required parameter: v", "missing required parameter: v"},
        {" [1] ", Blank::refused, " [1] ", "[1]"},
        {"{", Blank::absent, "{", "invalid JSON parameter v: "},
    };
    for (const Case& c : cases) {
        Params pairs;
        if (c.value) pairs.emplace_back("v", *c.value);
        const ParamView view(pairs, kTexts);
        const auto value = view.required("v", c.blank);
        EXPECT_EQ(value ? std::string(*value) : value.error().text(), c.required);
        const auto json = view.json_required("v", c.blank);
        if (json) {
            EXPECT_EQ(json->dump(), c.json);
        } else {
            // A parse failure quotes the reader's reason after the pattern's text.
            EXPECT_TRUE(json.error().text().starts_with(c.json)) << json.error().text();
        }
    }
}

TEST(ParamView, OwnMessagesTakeTheExchangeForm) {
    constexpr ParamTexts prefixed{.invalid = "Sample: {}"};
    EXPECT_EQ(invalid(prefixed, "{} must be positive").text(), "Sample: {} must be positive");
    const Params none;
    EXPECT_EQ(ParamView(none, prefixed).invalid("price must be positive").text(), "Sample: price must be positive");
    EXPECT_EQ(ParamView(none, kTexts).invalid("price must be positive").text(), "price must be positive");
}

TEST(Numbers, ReadersGiveTheStandardReasons) {
    struct U {
        const char* text;
        std::uint64_t value;
        const char* reason;
    };
    for (const U& c : std::vector<U>{{"0", 0, ""}, {"+7", 7, ""}, {"18446744073709551615", UINT64_MAX, ""},
                                     {"", 0, "cannot parse integer from empty string"},
                                     {"+", 0, "invalid digit found in string"},
                                     {"-1", 0, "invalid digit found in string"},
                                     {"1 ", 0, "invalid digit found in string"},
                                     {"18446744073709551616", 0, "number too large to fit in target type"},
                                     {"99999999999999999999x", 0, "number too large to fit in target type"}}) {
        auto r = parse_u64(c.text);
        if (*c.reason) {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error(), c.reason) << c.text;
        } else {
            ASSERT_TRUE(r) << c.text;
            EXPECT_EQ(*r, c.value);
        }
    }
    EXPECT_EQ(*parse_i64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(parse_i64("9223372036854775808").error(), "number too large to fit in target type");
    EXPECT_EQ(parse_i64("-").error(), "invalid digit found in string");
    EXPECT_EQ(*parse_f64("-1.5e3"), -1500.0);
    EXPECT_EQ(*parse_f64(".5"), 0.5);
    EXPECT_TRUE(std::isinf(*parse_f64("INF")));
    EXPECT_TRUE(std::isinf(*parse_f64("1e999")));
    EXPECT_EQ(*parse_f64("1e-999"), 0.0);
    EXPECT_EQ(parse_f64("").error(), "cannot parse float from empty string");
    for (const char* bad : {"+-1", "1.2.3", "nan(1)", "e5", "1 ", "--1", "0x10"}) {
        EXPECT_EQ(parse_f64(bad).error(), "invalid float literal") << bad;
    }
}

TEST(Fill, MarksTakeArgumentsInOrder) {
    EXPECT_EQ(fill("a {} b {}", "x", "y"), "a x b y");
    EXPECT_EQ(fill("no marks", "x"), "no marks");
    EXPECT_EQ(fill("{} and {}", "only"), "only and {}");
    EXPECT_EQ(http::parse_method("PATCH"), http::HttpMethod::Patch);
    EXPECT_EQ(http::parse_method("get"), std::nullopt);
    EXPECT_EQ(http::parse_method_any_case("dElEtE"), http::HttpMethod::Delete);
    EXPECT_EQ(http::parse_method_any_case("OPTIONS"), std::nullopt);
}

}  // namespace
}  // namespace vorn::exchange
