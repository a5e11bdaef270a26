#pragma once
// Embedded endpoint tables and hand-written route tables. Both are JSON texts
// compiled into the library and read once, on first use; the parsed rows live
// as long as the process, so readers may keep views into them.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "kit/schema/schema.hpp"
#include "http/message.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::schema {

// Parses each text as a JSON array and returns the elements of all arrays,
// text after text. A text that is not a JSON array is a defect of the build
// ("checked endpoint table JSON").
std::vector<json::Value> load_tables(const std::vector<std::string_view>& texts);

// Views of the text elements of an array that lives for the rest of the
// process. A non-text element is a defect of the build ("schema string").
std::vector<std::string_view> static_strings(const json::Value& array);

// One row of a hand-written route table. Members of the wrong type take their
// defaults (empty text, Get, false, empty list).
struct Route {
    std::string_view name;
    std::string_view path;
    http::HttpMethod method = http::HttpMethod::Get;
    std::string_view verb;
    std::string_view instruction;
    bool is_public = false;
    bool presigned = false;
    std::vector<std::string_view> fields;
    std::vector<std::string_view> required;
    std::vector<std::string_view> integers;
    std::vector<std::string_view> decimals;
    std::vector<std::string_view> strings;

    // Reads a row; the row must outlive the route.
    static Route read(const json::Value& row);

    // Checks the caller's values before a request is built: every required
    // name must be present ("required parameter is missing"); then each
    // present name of fields, strings and decimals, in that order, is decoded
    // as "decimal" (listed in decimals), "uint" (listed in integers), "json"
    // (a value beginning with "{" or "[") or "string".
    // `lookup(name)` gives the first value of a name, or nothing.
    template <class Lookup>
    Status validate(const Lookup& lookup) const;
    // The same over a parameter list (first value of each name).
    Status validate(const Params& params) const;

private:
    Status check_value(std::string_view name, std::string_view value) const;
};

// A process-wide route table, built from its text on first use.
struct RouteCache {
    std::once_flag once;
    std::vector<json::Value> rows;
    std::vector<Route> routes;
};

// The first route whose name equals the operation name byte for byte, or
// nullptr. Builds the cache from `text` on first use (thread-safe).
const Route* route(RouteCache& cache, std::string_view text, std::string_view name);

template <class Lookup>
Status Route::validate(const Lookup& lookup) const {
    for (std::string_view name : required) {
        if (!lookup(name)) return std::unexpected(invalid(name, "required parameter is missing"));
    }
    for (const auto* list : {&fields, &strings, &decimals}) {
        for (std::string_view name : *list) {
            if (auto value = lookup(name)) {
                if (auto status = check_value(name, std::string_view(*value)); !status) return status;
            }
        }
    }
    return {};
}

}  // namespace vorn::exchanges::schema
