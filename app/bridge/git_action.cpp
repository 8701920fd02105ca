#include "bridge/git_action.hpp"

#include "project/git/git_repository.hpp"
#include "shell/editor_context.hpp"

namespace gwpp {

bool serveGitAction(App&, EditorContext& editor, const nlohmann::json& request,
                    const PageReply& reply) {
    const auto& action = request.at("action").get_ref<const std::string&>();
    // The task holds the window's git state itself, so a window closed meanwhile is harmless.
    replyOnQueue(GitChanges::queue(), reply, [changes = editor.gitChanges, action, request, reply] {
        reply.value(changes->handle(action, request, GitChanges::runner(), git::temporaryFolder()));
    });
    return true;
}

} // namespace gwpp
