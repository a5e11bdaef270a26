// The modules of core/ (its top-level directories) include each other in
// layers: no cycle, the kit never reaches up into the exchanges or the
// product-table fetch, no lower module reaches into the kit, and the text and
// memory helpers and the exchange registry stand on nothing. Read from the source tree itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path& core_dir() {
    static const fs::path dir = fs::path(VORN_TEST_DATA_DIR).parent_path().parent_path() / "core";
    return dir;
}

// Module -> the modules its files include, each with one file that does.
using Graph = std::map<std::string, std::map<std::string, std::string>>;

Graph include_graph() {
    Graph graph;
    for (const auto& entry : fs::recursive_directory_iterator(core_dir())) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".hpp" && ext != ".cpp")) continue;
        const fs::path relative = fs::relative(entry.path(), core_dir());
        if (std::distance(relative.begin(), relative.end()) < 2) continue;  // core/ itself holds no module files
        const std::string from = relative.begin()->string();
        auto& edges = graph[from];
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            static const std::string kInclude = "#include \"";
            if (!line.starts_with(kInclude)) continue;
            const std::string target = line.substr(kInclude.size(), line.find('"', kInclude.size()) - kInclude.size());
            const std::string to = target.substr(0, target.find('/'));
            if (to == target || to == from || !fs::is_directory(core_dir() / to)) continue;
            edges.emplace(to, relative.string());
        }
    }
    return graph;
}

}  // namespace

TEST(IncludeLayers, ModulesFormNoCycle) {
    const Graph graph = include_graph();
    ASSERT_GT(graph.size(), 10u) << "no modules under " << core_dir();
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::vector<std::string> path;
    std::function<void(const std::string&)> visit = [&](const std::string& module) {
        state[module] = 1;
        path.push_back(module);
        if (auto it = graph.find(module); it != graph.end()) {
            for (const auto& [next, file] : it->second) {
                if (state[next] == 1) {
                    std::string cycle;
                    for (auto p = std::find(path.begin(), path.end(), next); p != path.end(); ++p) cycle += *p + " -> ";
                    ADD_FAILURE() << "include cycle: " << cycle << next << " (" << file << ")";
                } else if (state[next] == 0) {
                    visit(next);
                }
            }
        }
        path.pop_back();
        state[module] = 2;
    };
    for (const auto& [module, edges] : graph) {
        if (state[module] == 0) visit(module);
    }
}

TEST(IncludeLayers, IncludesPointDown) {
    const Graph graph = include_graph();
    const std::set<std::string> above_kit = {"kit", "exchanges", "product_table_fetch"};
    for (const auto& [module, edges] : graph) {
        for (const auto& [target, file] : edges) {
            if (module == "kit") {
                EXPECT_FALSE(target == "exchanges" || target == "product_table_fetch") << file << " includes " << target;
            }
            if (target == "kit") EXPECT_TRUE(above_kit.contains(module)) << file << " includes the kit";
            EXPECT_FALSE(module == "text" || module == "memory" || module == "registry") << file << " includes " << target;
        }
    }
}
