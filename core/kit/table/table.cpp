#include "kit/table/table.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "error/text.hpp"
#include "kit/schema/defect.hpp"

namespace vorn::exchange::table {

namespace {

using exchanges::schema::detail::build_defect;

[[noreturn]] void bad_row(const EmbeddedText& text, std::size_t index, std::string_view what) {
    build_defect("endpoint table row",
                 fill("{}/{}.json row {}: {}", text.exchange, text.file, std::to_string(index), what));
}

std::string_view text_member(const json::Object& row, std::string_view key, std::string_view fallback,
                             const EmbeddedText& text, std::size_t index) {
    const json::Value* v = row.find(key);
    if (!v) return fallback;
    const std::string* s = v->if_string();
    if (!s) bad_row(text, index, fill("\"{}\" must be a string", key));
    return *s;
}

bool bool_member(const json::Object& row, std::string_view key, const EmbeddedText& text, std::size_t index) {
    const json::Value* v = row.find(key);
    if (!v) return false;
    const bool* b = v->if_bool();
    if (!b) bad_row(text, index, fill("\"{}\" must be a boolean", key));
    return *b;
}

std::vector<std::string_view> strings_member(const json::Object& row, std::string_view key,
                                             const EmbeddedText& text, std::size_t index) {
    std::vector<std::string_view> out;
    const json::Value* v = row.find(key);
    if (!v) return out;
    const json::Array* items = v->if_array();
    if (!items) bad_row(text, index, fill("\"{}\" must be an array of strings", key));
    out.reserve(items->size());
    for (const auto& item : *items) {
        const std::string* s = item.if_string();
        if (!s) bad_row(text, index, fill("\"{}\" must be an array of strings", key));
        out.emplace_back(*s);
    }
    return out;
}

// The one spelling of every kind (see table.hpp).
constexpr std::string_view kKinds[] = {"str",     "int",  "uint",      "decimal", "number", "bool",
                                       "json",    "array", "object",   "address", "coin",   "oid",
                                       "token_id", "raw",  "true_flag", "base64json"};

Field read_field(const json::Value& value, const EmbeddedText& text, std::size_t index) {
    const json::Object* object = value.if_object();
    if (!object) bad_row(text, index, "a field must be an object");
    Field f;
    f.name = text_member(*object, "name", {}, text, index);
    if (f.name.empty()) bad_row(text, index, "a field needs a name");
    f.wire = text_member(*object, "wire", f.name, text, index);
    f.kind = text_member(*object, "kind", "str", text, index);
    if (std::find(std::begin(kKinds), std::end(kKinds), f.kind) == std::end(kKinds)) {
        bad_row(text, index, fill("field {}: unknown kind \"{}\"", f.name, f.kind));
    }
    f.required = bool_member(*object, "required", text, index);
    f.choices = strings_member(*object, "choices", text, index);
    f.location = text_member(*object, "location", {}, text, index);
    if (const json::Value* s = object->find("schema"); s && !s->is_null()) {
        if (!s->is_object()) bad_row(text, index, "a field's \"schema\" must be an object");
        f.schema = s;
    }
    f.spec.name = std::string(f.wire);
    f.spec.kind = std::string(f.kind);
    f.spec.required = f.required;
    f.spec.location = std::string(f.location);
    if (f.schema) f.spec.schema = *f.schema;
    return f;
}

Group read_group(const json::Value& value, const Row& row, const EmbeddedText& text, std::size_t index) {
    const json::Object* object = value.if_object();
    if (!object) bad_row(text, index, fill("row {}: a group must be an object", row.name));
    Group g;
    const std::string_view rule = text_member(*object, "rule", {}, text, index);
    if (rule == "at_least_one") {
        g.rule = GroupRule::AtLeastOne;
    } else if (rule == "exactly_one") {
        g.rule = GroupRule::ExactlyOne;
    } else if (rule == "at_most_one") {
        g.rule = GroupRule::AtMostOne;
    } else {
        bad_row(text, index, fill("row {}: a group's \"rule\" is at_least_one, exactly_one or at_most_one", row.name));
    }
    g.names = strings_member(*object, "names", text, index);
    if (g.names.size() < 2) bad_row(text, index, fill("row {}: a group names two or more parameters", row.name));
    for (auto name : g.names) {
        if (!row.accepts_name(name)) {
            bad_row(text, index, fill("row {}: group name {} is not accepted", row.name, name));
        }
    }
    g.text = text_member(*object, "text", {}, text, index);
    if (g.text.empty()) bad_row(text, index, fill("row {}: a group needs its \"text\"", row.name));
    return g;
}

Row read_row(const json::Value& value, const EmbeddedText& text, std::size_t index, const Options& options) {
    const json::Object* object = value.if_object();
    if (!object) bad_row(text, index, "a row must be an object");
    Row r;
    r.source = &value;
    r.file = text.file;
    r.name = text_member(*object, "name", {}, text, index);
    if (r.name.empty()) bad_row(text, index, "a row needs a name");
    r.path = text_member(*object, "path", {}, text, index);
    if (r.path.empty() && !options.socket) bad_row(text, index, fill("row {} needs a path", r.name));
    const std::string_view method_text = text_member(*object, "method", {}, text, index);
    if (!method_text.empty() || !options.socket) {
        auto method = http::parse_method(method_text);
        if (!method) bad_row(text, index, fill("row {} needs a method (GET, POST, PUT, DELETE or PATCH)", r.name));
        r.method = *method;
    }
    r.host = text_member(*object, "host", {}, text, index);

    const std::string_view auth = text_member(*object, "auth", "signed", text, index);
    if (auth == "public") {
        r.auth = Auth::Public;
    } else if (auth == "signed") {
        r.auth = Auth::Signed;
    } else if (auth == "key") {
        r.auth = Auth::Key;
    } else {
        bad_row(text, index, fill("row {}: \"auth\" is public, signed or key", r.name));
    }

    const bool reads = r.method == http::HttpMethod::Get || r.method == http::HttpMethod::Delete;
    const std::string_view body = text_member(*object, "body", {}, text, index);
    if (body.empty()) {
        r.body = reads ? Body::Query : options.write_body;
    } else if (body == "query") {
        r.body = Body::Query;
    } else if (body == "form") {
        r.body = Body::Form;
    } else if (body == "json") {
        r.body = Body::Json;
    } else {
        bad_row(text, index, fill("row {}: \"body\" is query, form or json", r.name));
    }

    if (const json::Value* fields = object->find("fields")) {
        const json::Array* items = fields->if_array();
        if (!items) bad_row(text, index, fill("row {}: \"fields\" must be an array", r.name));
        r.fields.reserve(items->size());
        for (const auto& item : *items) r.fields.push_back(read_field(item, text, index));
    }
    r.accepts.reserve(r.fields.size());
    for (const auto& f : r.fields) r.accepts.push_back(f.name);
    for (auto extra : strings_member(*object, "accepts", text, index)) {
        if (std::find(r.accepts.begin(), r.accepts.end(), extra) == r.accepts.end()) r.accepts.push_back(extra);
    }
    if (const json::Value* groups = object->find("groups")) {
        const json::Array* items = groups->if_array();
        if (!items) bad_row(text, index, fill("row {}: \"groups\" must be an array", r.name));
        r.groups.reserve(items->size());
        for (const auto& item : *items) r.groups.push_back(read_group(item, r, text, index));
    }
    return r;
}

}  // namespace

const Field* Row::field(std::string_view n) const noexcept {
    for (const auto& f : fields) {
        if (f.name == n) return &f;
    }
    return nullptr;
}

bool Row::accepts_name(std::string_view n) const noexcept {
    return std::find(accepts.begin(), accepts.end(), n) != accepts.end();
}

std::string_view Row::text(std::string_view key) const noexcept {
    const json::Value* v = source ? source->get(key) : nullptr;
    const std::string* s = v ? v->if_string() : nullptr;
    return s ? std::string_view(*s) : std::string_view();
}

bool Row::flag(std::string_view key) const noexcept {
    const json::Value* v = source ? source->get(key) : nullptr;
    const bool* b = v ? v->if_bool() : nullptr;
    return b && *b;
}

std::vector<std::string_view> Row::texts(std::string_view key) const {
    std::vector<std::string_view> out;
    const json::Value* v = source ? source->get(key) : nullptr;
    if (const json::Array* items = v ? v->if_array() : nullptr) {
        for (const auto& item : *items) {
            if (const std::string* s = item.if_string()) out.emplace_back(*s);
        }
    }
    return out;
}

Table::Table(std::span<const EmbeddedText> texts, Options options) {
    documents_.reserve(texts.size());
    for (const auto& text : texts) {
        auto parsed = json::parse_raw(text.text);
        if (!parsed || !parsed->is_array()) {
            build_defect("endpoint table JSON", fill("{}/{}.json: {}", text.exchange, text.file,
                                                     parsed ? std::string("not a JSON array") : parsed.error()));
        }
        documents_.push_back(std::move(*parsed));
    }
    std::size_t count = 0;
    for (const auto& d : documents_) count += d.as_array().size();
    rows_.reserve(count);
    index_.reserve(count);
    for (std::size_t t = 0; t < documents_.size(); ++t) {
        const auto& items = documents_[t].as_array();
        for (std::size_t i = 0; i < items.size(); ++i) rows_.push_back(read_row(items[i], texts[t], i, options));
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) index_.try_emplace(rows_[i].name, static_cast<std::uint32_t>(i));
}

const Row* Table::find(std::string_view name) const noexcept {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &rows_[it->second];
}

const Row* Table::find(std::string_view name, bool is_public) const noexcept {
    const Row* row = find(name);
    if (row && row->is_public() == is_public) return row;
    if (!row) return nullptr;
    // A later row of the same name may have the other flag.
    for (const auto& r : rows_) {
        if (r.name == name && r.is_public() == is_public) return &r;
    }
    return nullptr;
}

std::vector<EmbeddedText> embedded_texts(std::string_view exchange, std::string_view prefix) {
    std::vector<EmbeddedText> out;
    for (const auto& t : embedded_texts()) {
        if (t.exchange == exchange && t.file.starts_with(prefix)) out.push_back(t);
    }
    return out;
}

const Table& exchange_table(std::string_view exchange, std::string_view prefix, Options options) {
    struct Key {
        std::string exchange, prefix;
        Body write_body;
        bool socket;
        bool operator<(const Key& o) const {
            return std::tie(exchange, prefix, write_body, socket) < std::tie(o.exchange, o.prefix, o.write_body, o.socket);
        }
    };
    static std::mutex mu;
    // Never freed: rows are read by runtime threads for the life of the process.
    static auto* tables = new std::map<Key, std::unique_ptr<Table>>();
    std::lock_guard lock(mu);
    auto& slot = (*tables)[Key{std::string(exchange), std::string(prefix), options.write_body, options.socket}];
    if (!slot) slot = std::make_unique<Table>(embedded_texts(exchange, prefix), options);
    return *slot;
}

}  // namespace vorn::exchange::table
