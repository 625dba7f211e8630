// The scene object: loading its mesh from the data directory whatever the case of the names,
// placing it in scene axes, its quarter turns, and drawing it.
#include "actors/KesObject.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/mdlMain.h"
#include "kit/engine/scripted_engine.h"
#include "kit/gtest/matchers.h"
#include "kit/host/temp_dir.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/math/d3dx_math.h"

namespace {

// Built from the source directory given at compile time, so the fixture file is found even when a
// test changes the current directory.
const std::filesystem::path kQuad = std::filesystem::path(KESTRANE_SOURCE_DIR) / "tests/fixtures/x/quad.x";

// An application directory whose data directory and file differ in case from the names asked for.
struct SceneObjectFixture : ::testing::Test {
    SceneObjectFixture()
    {
        // The tests ask for names such as "quad.x" and "QUAD.x". On a case-sensitive file system
        // these load only if the lookup ignores case for both the directory and the file.
        std::filesystem::create_directory(app / "3D-City");
        std::filesystem::copy_file(kQuad, app / "3D-City" / "Quad.X");
        object.UseApplicationDirectory(app.Path());
    }

    // Where a model point lands with the mesh's turn and position.
    D3DVECTOR Placed(const D3DVECTOR& point)
    {
        // Points are row vectors, so the left matrix acts first: turn about the mesh's own origin,
        // then move. The other order would swing the position around the scene's origin.
        const D3DMATRIX world =
            gfx::math::MatrixMultiply(object.Mesh()->RotationMatrix(), object.Mesh()->TranslationMatrix);
        return gfx::math::Vec3TransformCoord(point, world);
    }

    // Declared before the object, so the directory is there when the constructor body fills it and
    // is destroyed only after the object.
    TempDir app;
    KesObject object;
};

// Puts the current directory back however the test ends.
struct CurrentDirectory {
    // The default initializer of saved runs before this body, so it holds the old directory by the
    // time the change is made.
    CurrentDirectory(const std::filesystem::path& to) { std::filesystem::current_path(to); }
    ~CurrentDirectory() { std::filesystem::current_path(saved); }
    std::filesystem::path saved = std::filesystem::current_path();
};

}  // namespace

TEST_F(SceneObjectFixture, InitializeLoadsFromTheDataDirectoryWhateverTheCurrentDirectory)
{
    TempDir elsewhere;
    std::filesystem::create_directory(elsewhere / "3d-city");  // a decoy beside the current directory
    // Declared after elsewhere and so destroyed first: the process has left the temporary
    // directory before that is destroyed. The decoy holds no file, so a lookup relative to the
    // current directory would fail.
    CurrentDirectory cwd(elsewhere.Path());
    ASSERT_TRUE(IsTrue(object.Initialize("quad.x", 0, 0)));
    EXPECT_EQ(object.Name(), "quad.x");
    EXPECT_TRUE(object.Mesh()->HasMesh());
    EXPECT_TRUE(testkit::VecNear(object.PosProp(), MakeVector(0.0f, 0.0f, 0.0f), 0.0f));
    EXPECT_TRUE(testkit::VecNear(object.DirProp(), MakeVector(0.0f, 0.0f, 1.0f), 0.0f));
    EXPECT_TRUE(testkit::VecNear(object.POSX(), object.PosProp(), 0.0f));
    EXPECT_EQ(object.LastWallPosProp().x, 0.0f);
    EXPECT_EQ(object.LastWallPosProp().y, 0.0f);
}

TEST_F(SceneObjectFixture, InitializeOfAMissingFileFailsAndKeepsTheName)
{
    // The last name treats an existing file as a directory, which must fail like a plain missing
    // file.
    for (const char* name : {"nothere.x", "", "quad.x/inner"}) {
        SCOPED_TRACE(name);
        // A fresh object for each name, so nothing left by an earlier round can satisfy the
        // checks.
        KesObject missing;
        missing.UseApplicationDirectory(app.Path());
        EXPECT_FALSE(IsTrue(missing.Initialize(name, 0, 0)));
        EXPECT_EQ(missing.Name(), name);
        // The direction stays zero, where a successful load sets (0, 0, 1). The mesh object exists
        // but is empty, and optimize throws on it, so callers must check the result of Initialize
        // first.
        EXPECT_TRUE(testkit::VecNear(missing.DirProp(), MakeVector(0.0f, 0.0f, 0.0f), 0.0f));
        ASSERT_NE(missing.Mesh(), nullptr);
        EXPECT_FALSE(missing.Mesh()->HasMesh());
        EXPECT_ANY_THROW(missing.optimize());
    }
}

TEST_F(SceneObjectFixture, MOVEobjPlacesAbsolutelyInSceneAxes)
{
    ASSERT_TRUE(IsTrue(object.Initialize("QUAD.x", 0, 0)));
    // The object has z up and the mesh y up, so y and z change places: (5, 7, 2) puts the mesh at
    // (5, 2, 7).
    object.MOVEobj(5.0f, 7.0f, 2.0f);
    EXPECT_TRUE(testkit::VecNear(object.PosProp(), MakeVector(5.0f, 7.0f, 2.0f), 0.0f));
    EXPECT_TRUE(testkit::VecNear(object.Mesh()->Position(), MakeVector(5.0f, 2.0f, 7.0f), 0.0f));
    // A relative move would end at (6, 8, 3); the position must be replaced.
    object.MOVEobj(1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(testkit::VecNear(object.PosProp(), MakeVector(1.0f, 1.0f, 1.0f), 0.0f));
    EXPECT_TRUE(testkit::VecNear(object.Mesh()->Position(), MakeVector(1.0f, 1.0f, 1.0f), 0.0f));
}

TEST_F(SceneObjectFixture, ChangeDirTurnsTheMeshAQuarterAndLeavesAnUprightDir)
{
    ASSERT_TRUE(IsTrue(object.Initialize("quad.x", 0, 0)));
    // Following the model's x axis shows the turn: one quarter takes it to -z, a second to -x,
    // while the object's own direction does not change.
    object.ChangeDir(0);
    EXPECT_TRUE(testkit::VecNear(Placed(MakeVector(1, 0, 0)), MakeVector(0.0f, 0.0f, -1.0f), 1e-4f));
    object.ChangeDir(0);
    EXPECT_TRUE(testkit::VecNear(Placed(MakeVector(1, 0, 0)), MakeVector(-1.0f, 0.0f, 0.0f), 1e-4f));
    EXPECT_TRUE(testkit::VecNear(object.DirProp(), MakeVector(0.0f, 0.0f, 1.0f), 0.0f));
    // Values other than 0 are accepted too. The two calls together make up another half turn,
    // which brings the point back to where it started.
    object.ChangeDir(3);
    object.ChangeDir(-1);
    EXPECT_TRUE(testkit::VecNear(Placed(MakeVector(1, 0, 0)), MakeVector(1.0f, 0.0f, 0.0f), 1e-4f));
}

TEST_F(SceneObjectFixture, RenderAndOptimizeReachTheMesh)
{
    ScriptedEngine scripted;
    // A separate object, loaded while the scripted engine exists and, being declared later,
    // destroyed before it.
    KesObject drawn;
    drawn.UseApplicationDirectory(app.Path());
    ASSERT_TRUE(IsTrue(drawn.Initialize("Quad.X", 0, 0)));
    drawn.optimize();
    EXPECT_EQ(drawn.Mesh()->FaceCount, 2);
    // Forgets whatever was drawn up to here, so the count at the end belongs to Render alone: one
    // draw for both faces.
    scripted.Renderer().draws.clear();
    ASSERT_TRUE(Device->BeginScene());
    drawn.Render();
    Device->EndScene();
    EXPECT_EQ(scripted.Renderer().draws.size(), 1u);
}
