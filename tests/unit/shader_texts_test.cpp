// The stage texts embedded in the program are the files in shaders/ they are named after.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "renderer/shader_build.h"

// The checkout the tests were built from (an absolute path, whatever form the compiler was
// given the file names in).
static std::string sourceTree() { return MIREWING_SOURCE_DIR; }

static std::string fileText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    EXPECT_TRUE(f.good()) << path;
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(ShaderTexts, EveryStageIsTheFileOfItsName)
{
    const ShaderTexts* texts = builtInShaderTexts();
    for (int32_t s = 0; s < STAGE_COUNT; ++s) {
        ASSERT_NE(shaderStageName(s), nullptr) << s;
        std::string path = sourceTree() + "/shaders/" + shaderStageName(s) + ".glsl";
        EXPECT_EQ(texts->stages[s], fileText(path)) << path;
    }
}

TEST(ShaderTexts, ThePreludeIsItsPiecesJoinedInNameOrder)
{
    std::vector<std::string> pieces;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(sourceTree() + "/shaders/prelude", error))
        if (entry.path().extension() == ".glsl") pieces.push_back(entry.path().string());
    std::sort(pieces.begin(), pieces.end());
    ASSERT_FALSE(pieces.empty());
    std::string joined;
    for (const std::string& p : pieces) joined += fileText(p);
    EXPECT_EQ(builtInShaderTexts()->prelude, joined);
}
