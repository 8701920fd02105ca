/*
 * Turns a start request into a StartPlan, or into a refusal with a message for the user; nothing
 * is started here and no state is kept. planStart picks a builder by the request's kind, and the
 * builder checks its own inputs and fills in the program, the working folder and whether a
 * terminal is needed. The plan then passes the common checks, which require an absolute working
 * folder and, for terminals, a valid size.
 */
#include "project/coding_start.hpp"

#include "base/text_trim.hpp"
#include "project/skyferry_start.hpp"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unicode/utf8.h>
#include <unistd.h>

namespace gwpp::coding {

namespace {

// Counted in bytes, so text outside ASCII reaches the limit with fewer characters.
constexpr std::size_t max_command_bytes = 65536;
constexpr std::size_t max_path_bytes = 4096;
constexpr std::size_t max_adapter_arguments = 128;
constexpr long max_terminal_side = 1000;

// C calls such as realpath and access stop at the first NUL, so they would check a shorter path
// than the one in the request.
bool hasNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

bool isValidUtf8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    // U8_NEXT moves the index past each character itself and sets c negative on a malformed
    // sequence, hence no increment in the loop.
    for (int32_t at = 0; at < length;) {
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (c < 0) return false;
    }
    return true;
}

// An absolute path within the length limit and free of NUL.
const std::string* absolutePathValue(const nlohmann::json& request, const char* key) {
    // The pointer returned refers to the text inside the request, so it holds only while the
    // request lives unchanged. Null covers a missing key, a wrong type and a refused path alike.
    const auto found = request.find(key);
    if (found == request.end() || !found->is_string()) return nullptr;
    const auto& text = found->get_ref<const std::string&>();
    if (text.empty() || text[0] != '/' || text.size() > max_path_bytes || hasNul(text))
        return nullptr;
    return &text;
}

// A side of the window: the default unless an integer number (a boolean is none).
Result<unsigned short> side(const nlohmann::json& request, const char* key,
                            unsigned short fallback) {
    const auto found = request.find(key);
    if (found == request.end()) return fallback;
    long value;
    // An unsigned value above LONG_MAX is capped, since converting it to long could turn it
    // negative; the range check then refuses it.
    if (found->is_number_integer())
        value = found->is_number_unsigned() && found->get<unsigned long long>() > LONG_MAX
                    ? LONG_MAX
                    : found->get<long>();
    else if (found->is_number_float() &&
             found->get<double>() == static_cast<long>(found->get<double>()))
        value = static_cast<long>(found->get<double>());
    else
        return fallback;
    // Only whole numbers get here: 80 and 80.0 give 80, 0 and 1001 fail, while 80.5 or the text
    // "80" has already returned the default.
    if (value < 1 || value > max_terminal_side) return fail("Invalid terminal size.");
    return static_cast<unsigned short>(value);
}

Result<std::string> savedFileFolder(const nlohmann::json& request) {
    const std::string* path = absolutePathValue(request, "path");
    if (!path) return fail("Save this file before opening its folder in Terminal.");
    char resolved[PATH_MAX];
    // Links are resolved first, so the terminal opens beside the real file: /a/link pointing to
    // /b/notes.txt gives /b.
    if (!::realpath(path->c_str(), resolved)) return fail("The saved file is unavailable.");
    const std::string real = resolved;
    if (!isValidUtf8(real)) return fail("The saved file path is unavailable.");
    struct stat status {};
    // lstat does not follow links, so a link put in place after the resolving is refused too, as
    // are folders and devices.
    if (::lstat(real.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return fail("Choose a saved regular file to open its folder in Terminal.");
    const std::string folder = std::filesystem::path(real).parent_path().string();
    // Opened only to prove that the folder can be read and is not itself a link; the path is what
    // the plan uses.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail("The saved file's folder is unavailable.");
    ::close(fd);
    return folder;
}

Result<StartPlan> commandPlan(const nlohmann::json& request,
                              const std::optional<std::string>& projectFolder) {
    if (!projectFolder) return fail("Open a project folder before running a command.");
    const auto found = request.find("command");
    if (found == request.end() || !found->is_string()) return fail("Enter a valid command.");
    const auto& command = found->get_ref<const std::string&>();
    // Trimming serves only to detect a blank command. The shell receives the text unchanged as a
    // single argument, so it does all the splitting and quoting.
    if (base::trimWhitespaceAndNewlines(command).empty() || command.size() > max_command_bytes ||
        hasNul(command))
        return fail("Enter a valid command.");
    return StartPlan{{shell_path, "-lc", command}, *projectFolder, true, {}};
}

Result<StartPlan> adapterPlan(const nlohmann::json& request,
                              const std::optional<std::string>& projectFolder) {
    if (!projectFolder) return fail("Open a project folder before starting a debugger.");
    // A bare "python" is refused here, so withPythonAdapter has to run on the request beforehand.
    const std::string* executable = absolutePathValue(request, "executable");
    if (!executable || ::access(executable->c_str(), X_OK) != 0)
        return fail("Choose an executable debug adapter.");
    StartPlan plan{{*executable}, *projectFolder, false, {}};
    const auto args = request.find("args");
    if (args == request.end() || !args->is_array()) return plan;
    // One argument that is not a text drops the whole list instead of failing: ["--port", 5]
    // starts the adapter with no arguments.
    for (const auto& arg : *args)
        if (!arg.is_string()) return plan;
    if (args->size() > max_adapter_arguments) return fail("Invalid debug adapter arguments.");
    for (const auto& arg : *args) {
        const auto& text = arg.get_ref<const std::string&>();
        if (text.size() > max_path_bytes || hasNul(text))
            return fail("Invalid debug adapter arguments.");
        plan.program.push_back(text);
    }
    return plan;
}

} // namespace

// Missing sides give 80 by 24; if both sides are out of range, the columns' failure is the one
// returned.
Result<TerminalSize> terminalSize(const nlohmann::json& request) {
    auto columns = side(request, "cols", 80);
    if (!columns) return columns.failure();
    auto rows = side(request, "rows", 24);
    if (!rows) return rows.failure();
    return TerminalSize{*columns, *rows};
}

Result<StartPlan> planStart(const nlohmann::json& request,
                            const std::optional<std::string>& projectFolder,
                            const std::string& homeFolder,
                            const std::optional<std::string>& skyferryEngineScript) {
    const auto kind = request.find("kind");
    if (kind == request.end() || !kind->is_string()) return fail("Unknown process type.");
    const auto& name = kind->get_ref<const std::string&>();
    // Starts out as the refusal, so a kind that matches no branch below leaves it in place.
    Result<StartPlan> plan = fail("Unknown process type.");
    if (name == "terminal") {
        plan = StartPlan{{shell_path, "-il"}, homeFolder, true, {}};
    } else if (name == "terminalHere") {
        auto folder = savedFileFolder(request);
        if (!folder) return folder.failure();
        plan = StartPlan{{shell_path, "-il"}, *folder, true, {}};
    } else if (name == "command") {
        plan = commandPlan(request, projectFolder);
    } else if (name == "dap") {
        plan = adapterPlan(request, projectFolder);
    } else if (name == "skyferry") {
        plan = skyferryPlan(request, homeFolder, skyferryEngineScript);
    }
    if (!plan) return plan;
    // The home and project folders reach the plan unchecked by the builders above, so an empty or
    // relative one is stopped here.
    if (plan->workingFolder.empty() || plan->workingFolder[0] != '/')
        return fail("The process needs a local working directory.");
    // Only terminals have a size, so a bad "cols" in a "dap" request does not stop the adapter.
    if (plan->terminal) {
        auto size = terminalSize(request);
        if (!size) return size.failure();
        plan->size = *size;
    }
    return plan;
}

} // namespace gwpp::coding
