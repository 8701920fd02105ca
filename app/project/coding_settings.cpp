/*
 * Reads and saves per-folder settings held in two preferences objects, one for build and run
 * commands and one for debuggers, each mapping a folder to a JSON text. A save goes through
 * settingsValue, is turned into text, measured and written back with the other folders' entries. A
 * read parses the folder's text or falls back to a default. Separately, withPythonAdapter rewrites
 * a start request so that the word "python" becomes a full path and a script argument.
 */
#include "project/coding_settings.hpp"

namespace gwpp::coding {

namespace {

using nlohmann::json;

// Applies to one folder's serialised text, not to the whole stored object; exactly 65536 bytes
// still passes.
constexpr std::size_t max_settings_bytes = 65536;

bool isStringArray(const json& value) {
    if (!value.is_array()) return false;
    for (const auto& item : value)
        if (!item.is_string()) return false;
    return true;
}

// The texts stored under the key. A value that is not a text is left out and the rest kept,
// so one bad entry never wipes the other projects' settings at the next save.
json storedTexts(const platform::UserDefaults& defaults, const char* key) {
    json texts = json::object();
    const auto stored = defaults.get(key);
    if (!stored || !stored->is_object()) return texts;
    for (const auto& [folder, text] : stored->items())
        if (text.is_string()) texts[folder] = text;
    return texts;
}

// Builds the value anew from the keys it checks, so other members of the request are not stored.
// What is inside "launch" is kept as given.
Result<json> settingsValue(bool debug, const json& request) {
    if (!debug) {
        const auto build = request.find("build");
        const auto run = request.find("run");
        if (build == request.end() || run == request.end() || !build->is_string() ||
            !run->is_string())
            return fail("Enter build and run commands.");
        return json{{"build", *build}, {"run", *run}};
    }
    const auto settings = request.find("settings");
    const auto invalid = fail("Enter a debugger adapter and its launch settings.");
    if (settings == request.end() || !settings->is_object()) return invalid;
    const auto executable = settings->find("executable");
    const auto arguments = settings->find("arguments");
    const auto launch = settings->find("launch");
    if (executable == settings->end() || !executable->is_string() || arguments == settings->end() ||
        !isStringArray(*arguments) || launch == settings->end() || !launch->is_object())
        return invalid;
    const auto& path = executable->get_ref<const std::string&>();
    // "python" is the one name accepted without a leading slash, because withPythonAdapter later
    // replaces it. "/opt/adapter" passes; "adapter" and an empty text are refused.
    if (path != "python" && (path.empty() || path[0] != '/')) return invalid;
    return json{{"executable", *executable}, {"arguments", *arguments}, {"launch", *launch}};
}

} // namespace

bool isSettingsAction(std::string_view action) {
    return action == "codingTasks" || action == "codingTasksSave" ||
           action == "codingDebugSettings" || action == "codingDebugSettingsSave";
}

Result<json> serveSettings(platform::UserDefaults& defaults, const std::string& action,
                           const json& request, const std::optional<std::string>& projectFolder) {
    if (!projectFolder) return fail("Open a project folder first.");
    // The action must have passed isSettingsAction: any other name would be served here as a read
    // of the build and run commands.
    const bool debug = action.starts_with("codingDebug");
    const char* key = debug ? debug_settings_key : tasks_key;
    json texts = storedTexts(defaults, key);
    if (action.ends_with("Save")) {
        auto value = settingsValue(debug, request);
        if (!value) return value.failure();
        // With the replace handler, invalid UTF-8 becomes a replacement character; the default
        // handler would throw.
        const std::string text = value->dump(-1, ' ', false, json::error_handler_t::replace);
        if (text.size() > max_settings_bytes) return fail("The project settings are too large.");
        texts[*projectFolder] = text;
        defaults.set(key, std::move(texts));
        return json(true);
    }
    const json fallback = debug ? json(nullptr) : json{{"build", ""}, {"run", ""}};
    const auto stored = texts.find(*projectFolder);
    if (stored == texts.end()) return fallback;
    // The false turns parse exceptions off, so a damaged text yields a discarded value and the
    // caller gets the fallback.
    json parsed = json::parse(stored->get_ref<const std::string&>(), nullptr, false);
    return parsed.is_discarded() ? fallback : parsed;
}

json withPythonAdapter(json request, const std::string& resourcesFolder) {
    const auto kind = request.find("kind");
    const auto executable = request.find("executable");
    if (kind == request.end() || *kind != "dap" || executable == request.end() ||
        *executable != "python")
        return request;
    // The script comes first because Python runs its first plain argument and hands the rest to
    // it: ["-v"] becomes [script, "-v"]. If the given arguments are not all texts, only the script
    // is passed.
    json args = json::array({resourcesFolder + "/" + python_adapter_name});
    if (const auto given = request.find("args"); given != request.end() && isStringArray(*given))
        args.insert(args.end(), given->begin(), given->end());
    request["executable"] = python_path;
    request["args"] = std::move(args);
    return request;
}

} // namespace gwpp::coding
