#pragma once
// The keep/remove test of the line transforms, run over all lines on the worker pool.

#include "common/result.hpp"

#include <string_view>
#include <vector>

namespace gwpp::million_lines {

struct LineQuery {
    std::string_view query;
    bool case_sensitive = false;
    bool use_regex = false;
};

// Keeps, in input order, the lines whose match against query equals keep_matching.
Result<std::vector<std::string_view>> filter_lines(std::vector<std::string_view> lines,
                                                   const LineQuery& query, bool keep_matching);

} // namespace gwpp::million_lines
