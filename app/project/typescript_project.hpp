#pragma once
// A bounded snapshot of a TypeScript or JavaScript project for the page's language worker: the
// root holding the document, its package and compiler settings and its sources, read through
// descriptors relative to their folder so that no symbolic link is ever followed.

#include "project/project_roots.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>

namespace gwpp::project {

struct TypeScriptBudget {
    std::size_t entries = 20'000; // folder entries read, "." and ".." included
    long long bytes = 6'291'456;  // file bytes read, counted piece by piece
    std::size_t files = 800;      // file rows answered
    std::size_t fileBytes = 524'288;
    std::size_t piece = 65'536; // one read
    int deepestDescended = 31;  // folders deeper than this are not entered
};

// "typeScriptProject": {"root","files":[{"path","text"}],"truncated"}, or the empty reply
// {"root":"","files":[]} when no root applies. Never fails.
nlohmann::json typeScriptProject(const ProjectRoots& project, const nlohmann::json& request,
                                 const TypeScriptBudget& budget = {});

} // namespace gwpp::project
