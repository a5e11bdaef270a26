#pragma once
// Named operations by one look-up. A client builds, once per process, an
// index from operation name to the code that serves it: a table row, or a
// hand-written family. The first entry added for a name wins, so the order of
// the `add` calls is the documented precedence between families.
//
//   static const NameIndex<MyClient> index = [] {
//       NameIndex<MyClient> ix;
//       ix.add_rows(my_table(), [](const Row& r) { return r.is_public(); }, &MyClient::table_request);
//       ix.add_family(kTradeNames, &MyClient::trade_request);
//       return ix;
//   }();
//   if (const auto* entry = index.find(name)) co_return co_await entry->call(*this, std::move(params));
//
// A family whose operations are records of their own ({name, how to build},
// in a table) gives the record type as `Op`: each name's entry then points
// at its record, and one handler serves the whole family after the one
// look-up.
//
//   ix.add_ops(kSpreadOps, &MyClient::family_request);   // entry.op->build(...)

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "error/error.hpp"
#include "kit/exchange_http_client.hpp"
#include "kit/table/table.hpp"

namespace vorn::exchange {

template <class Client, class Op = void>
class NameIndex {
public:
    struct Entry;
    // A handler gets the entry (its name and, for table rows, its row) and
    // the caller's parameters.
    using Handler = boost::asio::awaitable<Result<ValidatedResponse>> (Client::*)(const Entry&, Params) const;

    struct Entry {
        std::string_view name;
        Handler handler = nullptr;
        const table::Row* row = nullptr;
        const Op* op = nullptr;  // the family's record of the name (add_ops)

        boost::asio::awaitable<Result<ValidatedResponse>> call(const Client& client, Params params) const {
            return (client.*handler)(*this, std::move(params));
        }
    };

    // Adds a name unless it is already served. The name's text must live as
    // long as the index (a literal, or a table row's name).
    NameIndex& add(std::string_view name, Handler handler, const table::Row* row = nullptr, const Op* op = nullptr) {
        entries_.try_emplace(name, Entry{name, handler, row, op});
        return *this;
    }
    NameIndex& add_family(std::span<const std::string_view> names, Handler handler) {
        for (auto n : names) add(n, handler);
        return *this;
    }
    NameIndex& add_family(std::initializer_list<std::string_view> names, Handler handler) {
        return add_family(std::span<const std::string_view>(names.begin(), names.size()), handler);
    }
    // Every record of a family's operation table (records with a `name`
    // member that live as long as the index), each entry pointing at its record.
    template <class Ops>
    NameIndex& add_ops(const Ops& ops, Handler handler) {
        for (const auto& op : ops) add(op.name, handler, nullptr, &op);
        return *this;
    }
    // Every row of the table for which `keep(row)` holds.
    template <class Keep>
    NameIndex& add_rows(const table::Table& table, Keep keep, Handler handler) {
        for (const auto& row : table.rows()) {
            if (keep(row)) add(row.name, handler, &row);
        }
        return *this;
    }

    const Entry* find(std::string_view name) const noexcept {
        auto it = entries_.find(name);
        return it == entries_.end() ? nullptr : &it->second;
    }
    std::size_t size() const noexcept { return entries_.size(); }
    std::vector<std::string_view> names() const {
        std::vector<std::string_view> out;
        out.reserve(entries_.size());
        for (const auto& [name, entry] : entries_) out.push_back(name);
        return out;
    }

private:
    std::unordered_map<std::string_view, Entry> entries_;
};

}  // namespace vorn::exchange
