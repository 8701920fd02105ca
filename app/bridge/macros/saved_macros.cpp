/*
 * Converts macros between JSON and structs, checks them against the limits, and loads and stores
 * the library as one file. Decoding looks only at presence, type and integer width; validate
 * applies the remaining rules and is a separate call, which neither loadLibrary nor saveLibrary
 * makes. A save writes the whole vector, so a caller must load, change and save within one turn on
 * the queue, or another window's change is lost.
 */
#include "bridge/macros/saved_macros.hpp"

#include "base/file_errors.hpp"
#include "base/file_reading.hpp"
#include "base/private_file.hpp"
#include "base/utf16_length.hpp"
#include "base/xdg_folders.hpp"

#include <cerrno>
#include <cmath>
#include <limits>
#include <set>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unistd.h>

namespace gwpp::macros {

namespace {

using nlohmann::json;

// Thrown inside the decoder only; answered as the sentence it carries.
struct DecodeFailure {
    const char* message;
};

// The reference points into object and lasts only as long as it does. A key holding null counts as
// present, so it fails the later type check as badly formatted, not as missing.
const json& member(const json& object, const char* key) {
    if (!object.is_object()) throw DecodeFailure{bad_format_message};
    const auto found = object.find(key);
    if (found == object.end()) throw DecodeFailure{missing_data_message};
    return *found;
}

// Int has to be signed: the upper bound for floats is its negated minimum. For 32 bits that is
// 2147483648.0, excluded, so 2147483647.0 passes; for 64 bits the maximum itself has no exact
// double.
template <typename Int>
Int integer(const json& object, const char* key) {
    const json& value = member(object, key);
    if (value.is_number_integer()) {
        // Values above the signed 64-bit range are held as unsigned; read as signed,
        // 18446744073709551615 would turn into -1 and pass the bounds.
        if (value.is_number_unsigned()) {
            const auto number = value.get<std::uint64_t>();
            if (number > std::uint64_t(std::numeric_limits<Int>::max()))
                throw DecodeFailure{bad_format_message};
            return Int(number);
        }
        const auto number = value.get<std::int64_t>();
        if (number < std::numeric_limits<Int>::min() || number > std::numeric_limits<Int>::max())
            throw DecodeFailure{bad_format_message};
        return Int(number);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 12.0 is an integer; the bounds are exact in double for both widths' limits used here.
        if (!std::isfinite(number) || number != std::floor(number) ||
            number < double(std::numeric_limits<Int>::min()) ||
            number >= -double(std::numeric_limits<Int>::min()))
            throw DecodeFailure{bad_format_message};
        return Int(number);
    }
    throw DecodeFailure{bad_format_message};
}

std::string text(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_string()) throw DecodeFailure{bad_format_message};
    return value.get<std::string>();
}

const json& list(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_array()) throw DecodeFailure{bad_format_message};
    return value;
}

Macro macroFrom(const json& value) {
    Macro macro;
    macro.id = text(value, "id");
    macro.name = text(value, "name");
    for (const auto& stepValue : list(value, "steps")) {
        Step step;
        for (const auto& edit : list(stepValue, "changes"))
            step.changes.push_back(Edit{integer<std::int32_t>(edit, "from"),
                                        integer<std::int32_t>(edit, "to"), text(edit, "insert")});
        for (const auto& range : list(stepValue, "ranges"))
            step.ranges.push_back(Selection{integer<std::int32_t>(range, "anchor"),
                                            integer<std::int32_t>(range, "head")});
        step.main = integer<std::int64_t>(stepValue, "main");
        macro.steps.push_back(std::move(step));
    }
    return macro;
}

nlohmann::ordered_json macroJson(const Macro& macro) {
    auto steps = nlohmann::ordered_json::array();
    for (const auto& step : macro.steps) {
        auto changes = nlohmann::ordered_json::array();
        for (const auto& edit : step.changes)
            changes.push_back({{"from", edit.from}, {"to", edit.to}, {"insert", edit.insert}});
        auto ranges = nlohmann::ordered_json::array();
        for (const auto& range : step.ranges)
            ranges.push_back({{"anchor", range.anchor}, {"head", range.head}});
        steps.push_back({{"changes", changes}, {"ranges", ranges}, {"main", step.main}});
    }
    return {{"id", macro.id}, {"name", macro.name}, {"steps", steps}};
}

// The bytes are taken as unsigned because UTF-8 bytes from 0x80 up would be negative in a signed
// char, fall below 0x20 and get every accented name refused.
bool hasControlCharacter(const std::string& name) {
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

} // namespace

bool isMacroId(std::string_view id) {
    if (id.empty() || id.size() > 80) return false;
    for (char c : id)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-'))
            return false;
    return true;
}

std::string libraryPath() {
    return base::supportFolder() + "/" + library_folder_name + "/" + library_file_name;
}

Result<Macro> decodeMacro(const json& value) {
    try {
        return macroFrom(value);
    } catch (const DecodeFailure& failure) {
        return fail(failure.message);
    }
}

Result<std::vector<Macro>> decodeLibrary(std::string_view bytes) {
    const json value = json::parse(bytes, nullptr, false);
    if (value.is_discarded() || !value.is_array()) return fail(bad_format_message);
    std::vector<Macro> macros;
    try {
        // One bad macro fails the whole load; skipping it would drop it from the file at the next
        // save.
        for (const auto& element : value)
            macros.push_back(macroFrom(element));
    } catch (const DecodeFailure& failure) {
        return fail(failure.message);
    }
    return macros;
}

std::string encodeMacro(const Macro& macro) {
    return macroJson(macro).dump();
}

std::string encodeLibrary(const std::vector<Macro>& macros) {
    auto out = nlohmann::ordered_json::array();
    for (const auto& macro : macros)
        out.push_back(macroJson(macro));
    return out.dump();
}

Result<Done> validate(const Macro& macro) {
    if (!isMacroId(macro.id)) return fail(check_macro_message);
    if (macro.name.empty() || base::utf16Length(macro.name) > max_name_units ||
        hasControlCharacter(macro.name))
        return fail(check_macro_message);
    if (macro.steps.empty() || macro.steps.size() > max_steps) return fail(check_macro_message);
    // A recording that only moves the selection is refused, but single steps may lack edits as
    // long as another step has one.
    bool anyEdit = false;
    for (const auto& step : macro.steps)
        anyEdit = anyEdit || !step.changes.empty();
    if (!anyEdit) return fail(check_macro_message);
    // Runs over the whole macro, not per step: four steps of 1023 ranges and one edit each reach
    // 4096 and pass; one more edit or range fails.
    std::size_t counted = 0;
    for (const auto& step : macro.steps) {
        counted += step.changes.size() + step.ranges.size();
        if (counted > max_edits_and_ranges || step.ranges.empty() ||
            step.ranges.size() > max_step_ranges || step.main < 0 ||
            std::uint64_t(step.main) >= step.ranges.size())
            return fail(invalid_selection_message);
        // Within a step, edits must be sorted and may touch but not overlap: 5-8 then 8-8 passes,
        // 5-8 then 7-9 fails because 7 < 8. An empty range needs text to insert. There is no lower
        // bound, so -3 to 2 passes.
        const Edit* previous = nullptr;
        for (const auto& edit : step.changes) {
            if ((previous && edit.from < previous->to) || edit.to < edit.from ||
                (edit.from == edit.to && edit.insert.empty()))
                return fail(invalid_edits_message);
            previous = &edit;
        }
    }
    // Measured on the encoded form, keys and escapes included, so a newline in an insertion counts
    // as two bytes.
    if (encodeMacro(macro).size() > max_macro_bytes) return fail(macro_too_large_message);
    return Done{};
}

Result<std::vector<Macro>> loadLibrary(const std::string& path) {
    auto file = base::openForReading(path);
    if (!file) {
        const auto& failure = file.failure();
        // Only a missing path counts as empty. Treating a permission error the same way would let
        // the next save replace a library that is still there.
        if (failure.domain == "POSIX" && (failure.code == ENOENT || failure.code == ENOTDIR))
            return std::vector<Macro>{};
        return failure;
    }
    // One byte more than the limit tells a full library from a too large one.
    std::string bytes(max_library_bytes + 1, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const auto count = ::read(file->fd(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return base::readFailure(errno, path);
        if (count == 0) break;
        filled += std::size_t(count);
    }
    // An existing file of zero bytes is an error, not an empty library: saveLibrary writes at
    // least the two bytes [].
    if (filled == 0 || filled > max_library_bytes) return fail(unreadable_library_message);
    bytes.resize(filled);
    auto macros = decodeLibrary(bytes);
    if (!macros) return macros;
    std::set<std::string> ids;
    for (const auto& macro : *macros)
        if (!ids.insert(macro.id).second) return fail(invalid_library_message);
    if (macros->size() > max_macros) return fail(invalid_library_message);
    return macros;
}

Result<json> saveLibrary(const std::string& path, const std::vector<Macro>& macros) {
    // Both limits are tested before the folder or file is touched, so a save refused by them
    // leaves the disk as it was.
    if (macros.size() > max_macros) return fail(library_full_message);
    const std::string bytes = encodeLibrary(macros);
    if (bytes.size() > max_library_bytes) return fail(library_too_large_message);
    const std::string folder = path.substr(0, path.rfind('/'));
    // errno may be 0 here; EACCES keeps the failure from carrying the code for success.
    if (!base::makePrivateFolder(folder)) return base::writeFailure(errno ? errno : EACCES, folder);
    if (auto reason = base::writePrivateFile(path, bytes); !reason.empty()) return fail(reason);
    // Parsed from memory, not from disk; the answer is plain json, whose keys are sorted, unlike
    // the file's.
    return json::parse(bytes);
}

// Full case folding turns ß into ss, so Straße and STRASSE match, which lower-casing alone would
// miss. Surrounding blanks still count.
bool sameName(const std::string& a, const std::string& b) {
    return icu::UnicodeString::fromUTF8(a).foldCase(U_FOLD_CASE_DEFAULT) ==
           icu::UnicodeString::fromUTF8(b).foldCase(U_FOLD_CASE_DEFAULT);
}

} // namespace gwpp::macros
