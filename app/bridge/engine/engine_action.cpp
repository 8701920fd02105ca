/*
 * Answers one engine request from the page. The command word, the program and the payload's shape
 * are checked on the calling thread; the run itself is queued on the file-reads queue. There the
 * payload becomes bytes, the bytes go to the process, and its output becomes the reply, with the
 * image card steps around a batch. Each return path answers the page exactly once, so a new early
 * return must do so too.
 */
#include "bridge/engine/engine_action.hpp"

#include "base/text_trim.hpp"
#include "bridge/documents/text_codecs.hpp"
#include "bridge/engine/batch_cards.hpp"
#include "bridge/engine/key_material.hpp"
#include "project/workspace_services.hpp"
#include "shell/app.hpp"

#include <algorithm>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gwpp {

namespace engine {

// The pointer leads into the constant command table, so it stays valid in work that is queued for
// later.
const EngineCommand* findEngineCommand(std::string_view word) {
    for (const auto& command : engine_commands)
        if (command.word == word) return &command;
    return nullptr;
}

Result<base::WipedBytes> requestBytes(const nlohmann::json& payload) {
    base::WipedBytes bytes;
    bytes.reserve(4096);
    try {
        // The serializer writes straight into wiped storage: a password in the request never
        // sits in a string that is freed unwiped.
        nlohmann::detail::serializer<nlohmann::json> writer(
            nlohmann::detail::output_adapter<char>(bytes), ' ');
        // Compact output, with non-ASCII characters left as they are. The serializer is strict by
        // default: a string that is not valid UTF-8 throws, which becomes the invalid payload
        // error.
        writer.dump(payload, false, false, 0);
    } catch (const nlohmann::json::exception&) {
        return fail(invalid_payload_message);
    }
    return bytes;
}

Result<nlohmann::json> engineReply(const EngineRun& run) {
    if (!WIFEXITED(run.waitStatus) || WEXITSTATUS(run.waitStatus) != 0) {
        // The engine's own sentence is passed on when it has text and is valid UTF-8; a blank or
        // undecodable one gives way to the general message.
        const auto sentence = base::trimWhitespaceAndNewlines(run.errors);
        if (sentence.empty() || !documents::codecs::isValidUtf8(sentence))
            return fail(engine_failed_message);
        return fail(std::string(sentence));
    }
    // With exceptions off, a parse error yields a discarded value. A bare scalar is refused too:
    // the output 42 parses but is neither an object nor an array.
    auto value = nlohmann::json::parse(run.output, nullptr, false);
    if (value.is_discarded() || !(value.is_object() || value.is_array()))
        return fail(unreadable_reply_message);
    return value;
}

} // namespace engine

namespace {

// The regular-file test is needed because a folder can pass the X_OK check as well.
bool isExecutableFile(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// An empty array passes, which is why the caller tests the paths for emptiness itself.
bool isListOf(const nlohmann::json& value, bool (nlohmann::json::*is)() const noexcept) {
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [is](const auto& item) { return (item.*is)(); });
}

void runEngine(const engine::EngineCommand& command, nlohmann::json payload,
               const std::string& enginePath, const PageReply& reply) {
    const bool batch = command.word == "batch";
    const auto modeValue = payload.find("mode");
    const std::string mode = batch && modeValue != payload.end() && modeValue->is_string()
                                 ? modeValue->get<std::string>()
                                 : std::string();
    const cards::ImageCardStore store;
    engine::BatchCards batchCards;
    if (batch && payload.contains("paths") && !payload["paths"].empty() &&
        isListOf(payload["paths"], &nlohmann::json::is_string)) {
        // Record reads and changes run on the workspace queue, with every other one.
        WorkspaceServices::queue().sync([&] {
            // The paths argument refers into the same payload that gains a key here. The reference
            // holds because the default JSON object is a std::map, whose elements stay in place on
            // insertion.
            engine::attachImageCardsForBatch(store, mode, payload["paths"], payload, batchCards);
        });
    }
    if (command.needsKeyMaterial) {
        // A failure here is the engine's to report ("Unable to load ..."), with its sentence.
        (void)engine::ensureKeyMaterial(engine::keyMaterialPath());
    }
    // The payload must be final by now: cards added to it later would not reach the engine.
    auto bytes = engine::requestBytes(payload);
    if (!bytes) {
        reply.error(bytes.error());
        return;
    }
    auto run = engine::runEngineProcess(enginePath, std::string(command.word), *bytes);
    if (!run) {
        reply.error(run.error());
        return;
    }
    auto answer = engine::engineReply(*run);
    if (!answer) {
        reply.error(answer.error());
        return;
    }
    // Reached only after a successful run, so a failed one leaves the card records unchanged.
    if (batch && answer->is_object() && answer->contains("updated_files") &&
        isListOf((*answer)["updated_files"], &nlohmann::json::is_object)) {
        WorkspaceServices::queue().sync([&] {
            engine::applyEngineUpdatedFiles(store, mode, (*answer)["updated_files"], batchCards,
                                            *answer);
        });
    }
    reply.value(std::move(*answer));
}

} // namespace

bool serveVantorEngine(App& app, EditorContext&, const nlohmann::json& request,
                       const PageReply& reply) {
    const auto word = request.find("command");
    if (word == request.end() || !word->is_string()) {
        reply.error(engine::missing_command_message);
        return true;
    }
    const auto* command = engine::findEngineCommand(word->get_ref<const std::string&>());
    if (!command) {
        reply.error(engine::unsupported_command_message);
        return true;
    }
    const std::string resources = app.application.resourcesFolder();
    std::string enginePath = resources + "/" + engine::engine_program_name;
    if (!isExecutableFile(enginePath)) {
        // An absent engine program is reported as a normal value rather than an error.
        reply.value({{"available", false}});
        return true;
    }
    const auto given = request.find("payload");
    nlohmann::json payload =
        given != request.end() && given->is_object() ? *given : nlohmann::json::object();
    // Set here for audit, replacing any value the page sent under that name.
    if (command->word == "audit") payload["bundle_resources_dir"] = resources;
    replyOnQueue(app.fileReads, reply,
                 [command, payload = std::move(payload), enginePath = std::move(enginePath),
                  reply]() mutable { runEngine(*command, std::move(payload), enginePath, reply); });
    return true;
}

} // namespace gwpp
