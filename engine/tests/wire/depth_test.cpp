// The nesting limit of values read into fields. No request structure nests deep enough to
// meet it, so a structure made for the test nests itself.
#include "wire/typed_reader.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Nest {
    std::vector<Nest> inner;
};

} // namespace

namespace gwpp::wire {

template <>
struct field_table<Nest> {
    static constexpr std::string_view name = "Nest";
    static constexpr Field<Nest> fields[] = {
        {"inner", FieldKind::defaulted, read_member<&Nest::inner>},
    };
};

namespace {

std::string read_nest(std::size_t levels) {
    std::string text = std::string(levels, '[') + std::string(levels, ']');
    try {
        read_whole<Nest>(text);
        return "ok";
    } catch (const ReadError& error) {
        return render_read_error(text, error);
    }
}

TEST(Reader, NestingLimitOfFieldsRead) {
    EXPECT_EQ(read_nest(127), "ok");
    EXPECT_EQ(read_nest(128), "recursion limit exceeded at line 1 column 128");
}

} // namespace
} // namespace gwpp::wire
