// The layer rule, tried the way it could be got around: each bypass is planted in a copy
// of the source tree, and the build of that copy must fail with a message that names the
// planted file and the rule it breaks. The untouched copy builds its checks cleanly, and
// so does each copy once its plant is taken out again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/host/child_process.h"
#include "kit/host/files.h"
#include "kit/host/source_tree.h"
#include "kit/host/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Plant {
    const char* name;
    const char* file;   // from the tree's root
    const char* lines;  // appended to the file, which is made when it does not exist
    const char* target;
    std::vector<std::string> said;  // each must stand in the build's output
};

class LayerRule : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_scratch = new TempDir();
        testkit::CopySourceTree(KESTRANE_SOURCE_DIR, Tree());
        const auto configured = Exec({KESTRANE_CMAKE, "-S", Tree().string(), "-B", Build().string(),
                                      "-DCMAKE_BUILD_TYPE=Debug", "-DKESTRANE_WERROR=ON"});
        ASSERT_EQ(configured.status, 0) << configured.out;
    }
    static void TearDownTestSuite()
    {
        delete s_scratch;
        s_scratch = nullptr;
    }

    static fs::path Tree() { return s_scratch->Path() / "tree"; }
    static fs::path Build() { return s_scratch->Path() / "build"; }
    static testkit::Outcome Exec(const std::vector<std::string>& argv)
    {
        testkit::Outcome run = testkit::RunCapturing(argv, s_scratch->Path(), std::chrono::seconds(300));
        run.out += run.err;  // read as one
        return run;
    }
    // The build of one target; the include check runs again whatever its stamp says.
    static testkit::Outcome BuildTarget(const std::string& target)
    {
        fs::remove(Build() / "layer_check.stamp");
        return Exec({KESTRANE_CMAKE, "--build", Build().string(), "--target", target, "-j", "4"});
    }

    static TempDir* s_scratch;
};

TempDir* LayerRule::s_scratch = nullptr;

TEST_F(LayerRule, EachWayAroundItFailsTheBuildNamingTheFileAndTheRule)
{
    ASSERT_EQ(BuildTarget("layer_check").status, 0) << "the untouched tree must pass";
    const std::vector<Plant> plants = {
        // Includes, however they are spelled.
        {"angle brackets",
         "src/platform/os/raw_file.cpp",
         "#include <ride/RunGame.h>\n",
         "layer_check",
         {"src/platform/os/raw_file.cpp", "<ride/RunGame.h> of src/ride", "src/platform/os may include only"}},
        {"a relative path",
         "src/platform/os/raw_file.cpp",
         "#include \"../../ride/RunGame.h\"\n",
         "layer_check",
         {"src/platform/os/raw_file.cpp", "of src/ride", "src/platform/os may include only"}},
        {"a name the check cannot follow",
         "src/platform/os/raw_file.cpp",
         "#define KESTRANE_UP \"ride/RunGame.h\"\n#include KESTRANE_UP\n",
         "layer_check",
         {"src/platform/os/raw_file.cpp", "KESTRANE_UP", "cannot follow"}},
        {"a library the layer does not own",
         "src/ride/RunGame.cpp",
         "#include <SDL.h>\n",
         "layer_check",
         {"src/ride/RunGame.cpp", "<SDL.h> of sdl2", "src/ride does not own"}},
        // Files the old check did not look at.
        {"a sub-folder",
         "src/platform/os/extra/helper.h",
         "#pragma once\n#include \"ride/RunGame.h\"\n",
         "layer_check",
         {"src/platform/os/extra/helper.h", "src/platform/os may include only"}},
        {"a folder of no layer",
         "src/extra/orphan.h",
         "#pragma once\n",
         "layer_check",
         {"src/extra/orphan.h", "belongs to no zone"}},
        {"a tool",
         "tools/import/options.cpp",
         "#include \"ride/RunGame.h\"\n",
         "layer_check",
         {"tools/import/options.cpp", "tools/import may include only"}},
        {"a layer's unit tests",
         "tests/unit/platform/os/reach_test.cpp",
         "#include \"ride/mdlKes.h\"\n",
         "layer_check",
         {"tests/unit/platform/os/reach_test.cpp", "tests/unit/platform/os may include only"}},
        {"a test file outside the layout",
         "tests/unit/loose_test.cpp",
         "#include <gtest/gtest.h>\n",
         "layer_check",
         {"tests/unit/loose_test.cpp", "belongs to no zone"}},
        {"a benchmark",
         "bench/frame_bench.cpp",
         "#include <gtest/gtest.h>\n",
         "layer_check",
         {"bench/frame_bench.cpp", "of gtest, which bench does not own"}},
        {"a fuzz target",
         "fuzz/bmp_fuzz.cpp",
         "#include \"ride/RunGame.h\"\n",
         "layer_check",
         {"fuzz/bmp_fuzz.cpp", "fuzz/bmp_fuzz.cpp may include only"}},
        {"main.cpp",
         "src/main.cpp",
         "#include \"kit/device/scripted_adapter.h\"\n",
         "layer_check",
         {"src/main.cpp", "of tests/kit/device", "src/main.cpp may include only"}},
        // A call declared by hand, with no include at all: only the link can tell.
        {"a hand-declared call",
         "src/platform/os/upward_call.cpp",
         "namespace ride {\nvoid RunGame();\n}\nvoid CallUp() { ride::RunGame(); }\n",
         "layer_link_platform_os",
         {"src/platform/os/upward_call.cpp", "ride::RunGame()", "platform/os may call only into the zones it reaches"}},
    };
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.name);
        const fs::path file = Tree() / plant.file;
        const bool existed = fs::exists(file);
        const std::string before = existed ? testkit::ReadText(file) : std::string();
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(testkit::WriteText(file, before + plant.lines));

        const testkit::Outcome broken = BuildTarget(plant.target);
        EXPECT_NE(broken.status, 0);
        const std::string& output = broken.out;
        EXPECT_NE(output.find("Layer rule broken"), std::string::npos) << output;
        for (const std::string& words : plant.said)
            EXPECT_NE(output.find(words), std::string::npos) << "missing: " << words << "\n" << output;

        if (existed)
            ASSERT_TRUE(testkit::WriteText(file, before));
        else
            fs::remove(file);
        const testkit::Outcome mended = BuildTarget(plant.target);
        EXPECT_EQ(mended.status, 0) << mended.out;
    }
}

}  // namespace
