/*
 * Answers page requests that fetch or deliver one part of a long text. Both handlers read the
 * part's id and index from the request, pass them to the app's part store and reply once, with a
 * value or with the same error message. They return true in either case, also after an error
 * reply.
 */
#include "bridge/documents/document_actions.hpp"
#include "bridge/documents/text_parts.hpp"
#include "shell/app.hpp"

namespace gwpp {

using nlohmann::json;

namespace {

// The id must be a string and the index a whole number of 0 or more; -1, 2.0 and "2" all give
// nullopt.
std::optional<std::pair<std::string, std::size_t>> partAddress(const json& request) {
    const auto id = request.find("id");
    const auto index = request.find("index");
    if (id == request.end() || !id->is_string() || index == request.end() ||
        !index->is_number_integer() || index->get<long long>() < 0)
        return std::nullopt;
    return std::pair{id->get<std::string>(), index->get<std::size_t>()};
}

} // namespace

bool serveTakeTextPart(App& app, EditorContext&, const json& request, const PageReply& reply) {
    const auto address = partAddress(request);
    // A malformed address and a part the store doesn't have both end as nullopt and get the same
    // error.
    auto part = address ? app.textParts->take(address->first, address->second) : std::nullopt;
    if (part)
        reply.value(std::move(*part));
    else
        reply.error(documents::text_part_missing_message);
    return true;
}

bool servePutTextPart(App& app, EditorContext&, const json& request, const PageReply& reply) {
    const auto address = partAddress(request);
    const auto text = request.find("text");
    // The put comes last in the chain, so a malformed request leaves the store as it was. A put
    // that fails has dropped the parts gathered under that id, and the sender must begin again at
    // index 0.
    if (!address || text == request.end() || !text->is_string() ||
        !app.textParts->put(address->first, address->second, text->get<std::string>())) {
        reply.error(documents::text_part_missing_message);
        return true;
    }
    reply.value(true);
    return true;
}

} // namespace gwpp
