// Load + optimise time of a 60,025-vertex .X mesh, text and binary, written to the temporary
// directory, and of the shipped city's two meshes; optimising is what the mesh object's
// optimize does (adjacency, optimisation, normals). Medians of milliseconds per step and
// the peak resident set (VmHWM).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_figures.h"
#include "platform/gfx/xfile/x_mesh.h"

namespace {

constexpr int kSide = 245;  // 245 × 245 = 60,025 grid vertices

// Builds the grid as text. In this format commas separate array entries and a semicolon ends the
// array, hence the different ending for each last entry.
std::string TextGrid()
{
    std::ostringstream out;
    out << "xof 0303txt 0032\nMesh Grid {\n" << kSide * kSide << ";\n";
    for (int i = 0; i < kSide * kSide; ++i) {
        // The height cycles through 0 to 1.2 so that the grid isn't flat: vertex 246 is written as
        // 1.0; 0.6; 1.0.
        out << (i % kSide) << ".0;" << ((i * 7) % 13) * 0.1 << ";" << (i / kSide) << ".0;"
            << (i + 1 < kSide * kSide ? ",\n" : ";\n");
    }
    const int quads = (kSide - 1) * (kSide - 1);
    out << quads << ";\n";
    for (int q = 0; q < quads; ++q) {
        // `a` is the quad's first corner. A row has 245 vertices but 244 quads, so quad 244 begins
        // row 1 at vertex 245 and uses 245, 490, 491, 246.
        const int a = (q / (kSide - 1)) * kSide + q % (kSide - 1);
        out << "4;" << a << "," << a + kSide << "," << a + kSide + 1 << "," << a + 1
            << (q + 1 < quads ? ";,\n" : ";;\n");
    }
    out << "MeshMaterialList { 2; " << quads << ";\n";
    // Materials alternate from quad to quad. As a row holds an even 244, each column keeps one
    // material and its neighbours have the other.
    for (int q = 0; q < quads; ++q) {
        out << (q % 2) << (q + 1 < quads ? ",\n" : ";;\n");
    }
    out << "Material A { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }\n";
    // The materials sit inside the list: the last two braces close MeshMaterialList and then Mesh.
    out << "Material B { 0.5;0.5;0.5;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }\n}\n}\n";
    return out.str();
}

// Its own writer, not the kit's BinaryXWriter: the peak printed at the end counts what
// making the grids took, and the kit's writer takes 0.8 MB more.
class BinaryWriter {
public:
    BinaryWriter() { Raw("xof 0303bin 0032"); }
    // The length precedes the characters and there is no terminator: "Mesh" becomes 1 as a word, 4
    // as a dword, then four letters.
    void Name(const std::string& s) { Word(1), Dword(std::uint32_t(s.size())), Raw(s); }
    void IntList(const std::vector<std::uint32_t>& v)
    {
        Word(6), Dword(std::uint32_t(v.size()));
        for (auto x : v)
            Dword(x);
    }
    void FloatList(const std::vector<float>& v)
    {
        Word(7), Dword(std::uint32_t(v.size()));
        for (float x : v) {
            // Copies the float's bit pattern rather than converting its value: 1.0f goes out as
            // 0x3F800000.
            std::uint32_t bits;
            std::memcpy(&bits, &x, 4);
            Dword(bits);
        }
    }
    void Open() { Word(10); }
    void Close() { Word(11); }
    std::string bytes;

private:
    void Raw(const std::string& s) { bytes += s; }
    void Word(std::uint16_t v) { bytes += char(v & 0xFF), bytes += char(v >> 8); }
    void Dword(std::uint32_t v) { Word(std::uint16_t(v)), Word(std::uint16_t(v >> 16)); }
};

// The same grid layout, quads and face materials as TextGrid, so that the two timings compare
// parsing of text with parsing of tokens.
std::string BinaryGrid()
{
    BinaryWriter w;
    w.Name("Mesh"), w.Name("Grid"), w.Open();
    std::vector<float> positions;
    for (int i = 0; i < kSide * kSide; ++i) {
        positions.insert(positions.end(), {float(i % kSide), float((i * 7) % 13) * 0.1f, float(i / kSide)});
    }
    const int quads = (kSide - 1) * (kSide - 1);
    // The quad count and all the faces share one integer list, five numbers to a quad: the corner
    // count 4, then the corners.
    std::vector<std::uint32_t> faces = {std::uint32_t(quads)};
    std::vector<std::uint32_t> materialList = {2, std::uint32_t(quads)};
    for (int q = 0; q < quads; ++q) {
        const auto a = std::uint32_t((q / (kSide - 1)) * kSide + q % (kSide - 1));
        faces.insert(faces.end(), {4, a, a + kSide, a + kSide + 1, a + 1});
        materialList.push_back(std::uint32_t(q % 2));
    }
    w.IntList({std::uint32_t(kSide * kSide)}), w.FloatList(positions), w.IntList(faces);
    w.Name("MeshMaterialList"), w.Open(), w.IntList(materialList);
    for (const char* name : {"A", "B"}) {
        // Eleven floats per material: four for the face colour, one for the power, three each for
        // specular and emissive.
        w.Name("Material"), w.Name(name), w.Open(), w.FloatList({1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}), w.Close();
    }
    w.Close(), w.Close();
    return w.bytes;
}

double Milliseconds(bench::Clock::time_point since)
{
    return bench::Milliseconds(since, bench::Clock::now());
}

// `load` and `optimise` gain one entry per successful round, while the counts describe just the
// latest round.
struct Timing {
    std::vector<double> load, optimise;
    std::uint32_t vertices = 0, faces = 0;
    bool failed = false;
};

// Load, then optimise and recompute the normals as the mesh object does; every file of
// the case in turn.
void Measure(const std::vector<std::filesystem::path>& files, Timing& timing)
{
    double load = 0, optimise = 0;
    timing.vertices = timing.faces = 0;
    for (const auto& path : files) {
        std::vector<gfx::xfile::XMaterial> materials;
        auto start = bench::Clock::now();
        auto mesh = gfx::xfile::XMesh::LoadFromFile(path, materials);
        load += Milliseconds(start);
        if (!mesh) {
            timing.failed = true;
            return;
        }
        start = bench::Clock::now();
        std::vector<std::uint32_t> adjacency;
        mesh->GenerateAdjacency(adjacency);
        timing.failed = !mesh->OptimizeInplace() || timing.failed;
        mesh->ComputeNormals();
        optimise += Milliseconds(start);
        timing.vertices += mesh->GetNumVertices();
        timing.faces += mesh->GetNumFaces();
    }
    timing.load.push_back(load);
    timing.optimise.push_back(optimise);
}

// Takes a copy because it sorts. An even count gives the upper of the two middle values; an empty
// list gives 0.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Medians of 15 rounds.
void Report(const char* label, const std::vector<std::filesystem::path>& files)
{
    constexpr int kRounds = 15;
    Timing timing;
    // One failure ends the rounds, and the case is reported as failed without any times.
    for (int round = 0; round < kRounds && !timing.failed; ++round) {
        Measure(files, timing);
    }
    if (timing.failed) {
        std::printf("%-8s failed\n", label);
        return;
    }
    // The printed total is the sum of these two medians, not the median of each round's total.
    const double load = Median(timing.load), optimise = Median(timing.optimise);
    std::printf("%-8s %6u vertices %7u faces  load %6.1f ms  optimise %5.1f ms  total %6.1f ms\n", label,
                timing.vertices, timing.faces, load, optimise, load + optimise);
}

}  // namespace

int main()
{
    const std::string stem = "kestrane_bench_grid_" + std::to_string(getpid());
    const std::filesystem::path text = std::filesystem::temp_directory_path() / (stem + "_text.x");
    const std::filesystem::path binary = std::filesystem::temp_directory_path() / (stem + "_bin.x");
    // Each grid is freed before its stream closes: what the heap gives back then is part of
    // the loads' times (written through testkit::WriteText they come out twice as fast).
    std::ofstream(text, std::ios::binary) << TextGrid();
    std::ofstream(binary, std::ios::binary) << BinaryGrid();
    const std::filesystem::path city = KESTRANE_CITY_DIR;
    Report("text", {text});
    Report("binary", {binary});
    Report("city", {city / "SKY1.x", city / "_ROCK_H.x"});
    std::filesystem::remove(text);
    std::filesystem::remove(binary);
    std::printf("peak RSS %ld kB\n", bench::PeakRssKib());
    return 0;
}
