/*
 * Answers small page requests by reading string fields from the JSON, calling an application
 * service and replying. The handlers return true on failure too, because an error reply also
 * settles the request. Missing or mistyped fields arrive as null pointers instead of exceptions,
 * and are tested before use.
 */
#include "bridge/desktop_actions.hpp"

#include "base/page_path.hpp"
#include "bridge/documents/document_actions.hpp"
#include "bridge/markdown_image.hpp"
#include "shell/app.hpp"

namespace gwpp {

// The pointer leads into the request itself, so it is valid only while that JSON lives unchanged.
static const std::string* stringField(const nlohmann::json& request, const char* key) {
    const auto found = request.find(key);
    if (found == request.end() || !found->is_string()) return nullptr;
    return &found->get_ref<const std::string&>();
}

bool serveClipboardWrite(App& app, EditorContext&, const nlohmann::json& request,
                         const PageReply& reply) {
    const std::string* text = stringField(request, "text");
    // An empty string is accepted, as only a null pointer counts as missing. A clipboard that
    // refuses the text gets the same message as a missing field.
    if (!text || !app.application.clipboard().setText(*text)) {
        reply.error(file_write_unknown_message);
        return true;
    }
    reply.value(true);
    return true;
}

bool serveQuickCapture(App& app, EditorContext&, const nlohmann::json&, const PageReply& reply) {
    app.presentQuickCapture();
    reply.value(true);
    return true;
}

bool serveExternalLink(App& app, EditorContext& editor, const nlohmann::json& request,
                       const PageReply& reply) {
    const std::string* url = stringField(request, "url");
    platform::UriOpener& opener = app.application.uriOpener();
    const auto scheme = url ? opener.schemeOf(*url) : std::nullopt;
    // A missing URL, one without a scheme and one with another scheme, such as "file", all end
    // here; only the two web schemes reach the opener.
    if (!scheme || (*scheme != "http" && *scheme != "https")) {
        reply.error(invalid_web_link_message);
        return true;
    }
    reply.value(opener.open(*url, editor.window.get()));
    return true;
}

bool serveMarkdownImage(App&, EditorContext&, const nlohmann::json& request,
                        const PageReply& reply) {
    const std::string* reference = stringField(request, "reference");
    const std::string* documentPath = stringField(request, "documentPath");
    // Both fields are required: the reference names the image, and the document's path is passed
    // along with it to find the file.
    if (!reference || !documentPath) {
        reply.error(choose_local_image_message);
        return true;
    }
    auto url = markdownImage(*reference, base::pathFromPage(*documentPath));
    if (!url)
        reply.error(url.error());
    else
        reply.value(std::move(url.value()));
    return true;
}

} // namespace gwpp
