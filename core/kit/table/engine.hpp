#pragma once
// The table-driven request: the steps of request.hpp in the order the
// exchange lists (`SendOptions::order`), then the exchange's request built
// and, for `send`, sent. The first failure ends the call and nothing is sent.
// The input contracts are not checked here: the dispatcher checks them once
// per call, before it looks the name up.
//
// An exchange passes an adapter (its client, or a small object over it) as
// the `Exchange`, which supplies
//
//   const ParamTexts& param_texts() const;
//       the texts of the names, required, kind and choice steps
//
// and, where it needs them (the default in brackets):
//
//   std::optional<SymbolAlias> symbol_alias(const Row&) const;     [no product symbols]
//   Result<std::string> exchange_symbol(std::string_view) const;   product -> exchange symbol (with an alias)
//   Status check_kind(const Field&, std::string_view value, const ParamView&) const;
//                                                                  [table::check_kind]
//   Status rules(const Row&, const ParamView&) const;              [none]: the exchange's cross-field rules
//   Status check(const Row&, const ParamView&) const;              the Check step: a step of the exchange's
//                                                                  own at its place in the order
//
// Its request is made in one of two ways. From the request pairs (the Pairs
// step, or after the last step when the order does not list it):
//
//   Result<Plan> build(const Row&, Params pairs) const;            [build_request: an HttpRequest]
//   Result<std::string> base_url(const Row&) const;                (for the default build)
//
// or field by field, in the Fields step (the order must list it):
//
//   Plan start(const Row&, const ParamView&) const;
//   Status place(Plan&, const Row&, const Field&, std::string_view value, bool product) const;
//       a given field's value, read by its kind (the step checks no kind),
//       into the plan; `product`: the value is the caller's product symbol
//
// and, for `send`:
//
//   awaitable<Result<ValidatedResponse>> execute(const Row&, Plan) const;  signs by row.auth, sends, checks

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "kit/exchange_http_client.hpp"
#include "kit/schema/defect.hpp"
#include "kit/table/request.hpp"

namespace vorn::exchange::table {

enum class Step : std::uint8_t {
    Names,       // check_names, by SendOptions::names
    Unknown,     // every name accepted (`unknown`), a pass of its own
    Duplicates,  // no name given twice (`duplicate`), a pass of its own
    Required,    // check_required
    Alias,       // check_alias
    Kinds,       // each given field's value against its kind (a str field takes any text), in field order
    Rules,       // check_choices (unless the Fields step checked them), check_groups, then the exchange's rules
    Check,       // the exchange's check
    Pairs,       // request_pairs: wire names, the product symbol mapped
    Fields,      // each field in row order: its value (for the alias field the product symbol first,
                 // and the alias's `both` when the field is given too), `missing` when a required one
                 // is absent, check_value (blank, choices), then placed
};

// Names, required, both symbol names, kinds, rules, then the pairs.
inline constexpr Step kCommonOrder[] = {Step::Names, Step::Required, Step::Alias,
                                        Step::Kinds, Step::Rules,    Step::Pairs};

struct SendOptions {
    NameRules names = {};
    std::span<const Step> order = kCommonOrder;
};

namespace detail {

// An adapter either places field by field or builds from the pairs.
template <class E>
concept Places = requires(const E& e, const Row& row, const ParamView& params) { e.start(row, params); };
template <class E>
concept Builds = !Places<E> && requires(const E& e, const Row& row, Params pairs) { e.build(row, std::move(pairs)); };

template <class E>
struct PlanOf {
    using type = http::HttpRequest;
};
template <Builds E>
struct PlanOf<E> {
    using type = typename decltype(std::declval<const E&>().build(std::declval<const Row&>(), Params{}))::value_type;
};
template <Places E>
struct PlanOf<E> {
    using type = decltype(std::declval<const E&>().start(std::declval<const Row&>(), std::declval<const ParamView&>()));
};

template <class E>
std::optional<SymbolAlias> symbol_alias(const E& e, const Row& row) {
    if constexpr (requires { e.symbol_alias(row); }) {
        return e.symbol_alias(row);
    } else {
        return std::nullopt;
    }
}

template <class E>
Status check_kind(const E& e, const Field& field, std::string_view value, const ParamView& params) {
    if constexpr (requires { e.check_kind(field, value, params); }) {
        return e.check_kind(field, value, params);
    } else {
        return table::check_kind(field, params);
    }
}

template <class E>
Status rules(const E& e, const Row& row, const ParamView& params) {
    if constexpr (requires { e.rules(row, params); }) {
        return e.rules(row, params);
    } else {
        return {};
    }
}

template <class E>
Result<Params> pairs(const E& e, const Row& row, const Params& params, const std::optional<SymbolAlias>& alias) {
    if constexpr (requires { e.exchange_symbol(std::string_view()); }) {
        return request_pairs(row, params, alias, [&](std::string_view product) { return e.exchange_symbol(product); });
    } else {
        return request_pairs(row, params, std::nullopt, [](std::string_view) { return Result<std::string>(); });
    }
}

// The Fields step: every field in row order, checked and placed.
template <class E, class Plan>
Status walk(const E& e, Plan& plan, const Row& row, const ParamView& params, const std::optional<SymbolAlias>& alias,
            const NameRules& names) {
    for (const auto& f : row.fields) {
        const bool symbol = alias && f.name == alias->field;
        std::optional<std::string_view> value = symbol ? params.get(alias->product) : std::nullopt;
        const bool product = value.has_value();
        if (product) VORN_TRY_VOID(check_alias(params, *alias));
        if (!product) value = params.get(f.name);
        if (!value) {
            if (!f.required) continue;
            if (symbol && !alias->missing.empty()) return fail(VornError::message(std::string(alias->missing)));
            return fail(params.error(params.texts().missing, {f.name}));
        }
        VORN_TRY_VOID(check_value(row, f, *value, params, names));
        VORN_TRY_VOID(e.place(plan, row, f, *value, product));
    }
    return {};
}

}  // namespace detail

// What an exchange's request is: its `build` or `start` result, else an HttpRequest.
template <class Exchange>
using Plan = typename detail::PlanOf<Exchange>::type;

template <class Exchange>
Result<Plan<Exchange>> prepare(const Exchange& exchange, const Row& row, const Params& params,
                               const SendOptions& options = {}) {
    const ParamView view(params, exchange.param_texts());
    const std::optional<SymbolAlias> alias = detail::symbol_alias(exchange, row);
    const bool walks = std::find(options.order.begin(), options.order.end(), Step::Fields) != options.order.end();
    std::optional<Params> pairs;
    std::optional<Plan<Exchange>> placed;
    for (const Step step : options.order) {
        switch (step) {
        case Step::Names:
            VORN_TRY_VOID(check_names(row, params, view.texts(), options.names));
            break;
        case Step::Unknown:
            VORN_TRY_VOID(view.allowed(row.accepts));
            break;
        case Step::Duplicates:
            VORN_TRY_VOID(view.no_duplicates());
            break;
        case Step::Required:
            VORN_TRY_VOID(check_required(row, view, alias));
            break;
        case Step::Alias:
            if (alias) VORN_TRY_VOID(check_alias(view, *alias));
            break;
        case Step::Kinds:
            for (const auto& f : row.fields) {
                if (f.kind == "str") continue;  // any text
                if (auto value = view.get(f.name)) VORN_TRY_VOID(detail::check_kind(exchange, f, *value, view));
            }
            break;
        case Step::Rules:
            if (!walks) VORN_TRY_VOID(check_choices(row, view));
            VORN_TRY_VOID(check_groups(row, view));
            VORN_TRY_VOID(detail::rules(exchange, row, view));
            break;
        case Step::Check:
            if constexpr (requires { exchange.check(row, view); }) {
                VORN_TRY_VOID(exchange.check(row, view));
            } else {
                exchanges::schema::detail::build_defect("table request order", "a Check step needs check");
            }
            break;
        case Step::Pairs: {
            VORN_TRY(built, detail::pairs(exchange, row, params, alias));
            pairs = std::move(built);
            break;
        }
        case Step::Fields:
            if constexpr (detail::Places<Exchange>) {
                placed = exchange.start(row, view);
                VORN_TRY_VOID(detail::walk(exchange, *placed, row, view, alias, options.names));
            } else {
                exchanges::schema::detail::build_defect("table request order", "a Fields step needs place");
            }
            break;
        }
    }
    if constexpr (detail::Places<Exchange>) {
        if (!placed) exchanges::schema::detail::build_defect("table request order", "a placing exchange needs Fields");
        return std::move(*placed);
    } else {
        if (!pairs) {
            VORN_TRY(built, detail::pairs(exchange, row, params, alias));
            pairs = std::move(built);
        }
        if constexpr (detail::Builds<Exchange>) {
            return exchange.build(row, std::move(*pairs));
        } else {
            VORN_TRY(base_url, exchange.base_url(row));
            return build_request(row, std::move(base_url), std::move(*pairs));
        }
    }
}

// The request of `row` built from `params` and sent. The exchange object must
// outlive the returned operation (a client's copy held by the caller).
template <class Exchange>
boost::asio::awaitable<Result<ValidatedResponse>> send(const Exchange& exchange, const Row& row, Params params,
                                                       SendOptions options = {}) {
    auto request = prepare(exchange, row, params, options);
    if (!request) co_return fail(std::move(request.error()));
    co_return co_await exchange.execute(row, std::move(*request));
}

}  // namespace vorn::exchange::table
