/*
 * Runs the engine's info command through a shell pipe and checks that it exits with 0 and how its
 * JSON reply begins.
 */
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

TEST(Info, AnswersWithTheEngineName) {
    FILE* pipe = popen(GWPP_ENGINE_PATH " info", "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(out.rfind("{\"name\":\"gwpp-engine\"", 0), 0u) << out;
}
