/*
 * Formats Python text with the modules in the resources folder, away from the caller's thread, and
 * replies when the formatter returns.
 */
#include "bridge/python_format_action.hpp"

#include "platform/serial_queue.hpp"
#include "project/python_format.hpp"
#include "project/request_args.hpp"
#include "shell/app.hpp"

namespace gwpp {

namespace {

// Made on first use and shared by all requests, so formatting jobs run one after another.
platform::SerialQueue& formatQueue() {
    static platform::SerialQueue shared("python-format");
    return shared;
}

} // namespace

bool servePythonFormat(App& app, EditorContext&, const nlohmann::json& request,
                       const PageReply& reply) {
    project::PythonFormatSettings settings;
    settings.modulesFolder = app.application.resourcesFolder() + "/python";
    settings.tempParent = project::pythonFormatTempParent();
    // Text and settings are captured by value, because the job outlives this call.
    replyOnQueue(formatQueue(), reply,
                 [text = project::stringOrEmpty(request, "text"), settings, reply] {
                     reply.value(project::pythonFormat(text, settings));
                 });
    return true;
}

} // namespace gwpp
