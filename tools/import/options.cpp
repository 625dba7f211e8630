// Options take their value as the next argument or after "="; anything else is an error
// that names the argument, so a typo never turns into a silently different city.
#include "options.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace cityimport {

namespace {

// Succeeds when the whole text is one finite number. Requiring last == end refuses "1.5m", and
// isfinite refuses "inf" and "nan", which from_chars itself parses. Leading spaces and a leading
// "+" fail too. On failure `value` may already hold the part that was read, so callers must go by
// the result.
bool ParseFloat(std::string_view text, float& value)
{
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && last == end && std::isfinite(value);
}

// Splits at the first comma and leaves the rest to ParseFloat, so "1,2,3" fails because "2,3" is
// not one number, and "1, 2" fails on its space. start[0] may be written even when the second half
// is refused.
bool ParseStart(std::string_view text, std::array<float, 2>& start)
{
    const std::size_t comma = text.find(',');
    return comma != std::string_view::npos && ParseFloat(text.substr(0, comma), start[0]) &&
           ParseFloat(text.substr(comma + 1), start[1]);
}

// The count is unsigned, so from_chars refuses a minus sign, and a number too large for size_t
// comes back as an error instead of wrapping. "8e6" stops at the "e" and is refused as well.
bool ParseCount(std::string_view text, std::size_t& count)
{
    const char* end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, count);
    return error == std::errc() && last == end && count > 0;
}

// The result is 0xRRGGBB: "#4080C0" and "4080C0" both give 0x4080C0. The length check keeps the
// value within 24 bits and refuses short forms such as "#48C". A "0x" prefix is not understood by
// from_chars, so "0x1234" fails at the "x".
bool ParseColour(std::string_view text, std::uint32_t& colour)
{
    if (text.size() == 7 && text[0] == '#')
        text.remove_prefix(1);
    if (text.size() != 6)
        return false;
    const auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), colour, 16);
    return error == std::errc() && last == text.data() + text.size();
}

}  // namespace

// The defaults and the start node names are written out here by hand. A change to the initial
// values in Options or to kStartNodeNames has to be repeated in this text.
const char* UsageText()
{
    return "Usage: kestrane-import CITY.gltf|.glb|.obj|.fbx [options] -o DIR\n"
           "\n"
           "Writes DIR/3d-city/, the files the ride reads: the city as _ROCK_H.x (and, when\n"
           "it is over 65,535 vertices, tiles TILE0001.X... named in TILES.TXT), a sky as\n"
           "SKY1.x, the textures as BMP files, MAPLST.TXT and default.dat.\n"
           "\n"
           "Options:\n"
           "  -o, --output DIR     where 3d-city/ is written (an old one there is replaced;\n"
           "                       its config.dat and zz.bmp are kept)\n"
           "  --sky SKY.gltf       the sky from a model of its own, placed as the city is\n"
           "  --sky-colour RRGGBB  a box of this colour around the city (default: a blue\n"
           "                       gradient box)\n"
           "  --scale S            model units to metres (default 1; an FBX file's own unit\n"
           "                       is applied first)\n"
           "  --up y|z             the model's up axis (default y, as glTF has it)\n"
           "  --start X,Y          the ground point the rider starts on, in the model's own\n"
           "                       units and axes: x, then z (--up y) or y (--up z); the\n"
           "                       rider looks along -z (--up y) or +y (--up z). Default: a\n"
           "                       node named start, kestrane_start, Start or START (its\n"
           "                       place and its forward axis), else open ground the tool\n"
           "                       finds, else a place that shows the whole model\n"
           "  --no-ground          no ground plane under a model that has no ground\n"
           "  --strict             refuse a model whose texture cannot be found or decoded\n"
           "                       (default: a warning, and the material's colour)\n"
           "  --max-triangles N    the most triangles the city keeps (default 8000000): a\n"
           "                       city with more is simplified down to N, one with fewer\n"
           "                       is cut into tiles of 65,535 vertices whole\n"
           "  --no-simplify        refuse a city over --max-triangles instead of simplifying\n"
           "  -h, --help           print this text and exit\n"
           "  --version            print the version and exit\n";
}

// Works from left to right and writes into `options` as it goes, so after anything but Parsed::Run
// they may be half filled. The first help, version or faulty argument ends the reading. An option
// given twice keeps its last value, while a second city is an error.
Parsed ParseOptions(int argc, const char* const* argv, Options& options, std::string& error)
{
    bool haveOutput = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool hasValue = false;
        // Only the first "=" splits, so "--output=a=b" gives the value "a=b". Short options are
        // not split: "-o=DIR" ends up as an unknown option.
        if (arg.starts_with("--") && arg.find('=') != std::string_view::npos) {
            value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            hasValue = true;
        }
        // Moves `i` past the value it takes, so the loop does not read that value again as a city.
        // The next argument is taken even when it begins with "-", which is what lets "--start
        // -10,5" work.
        auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        // Builds messages such as "--up: y or z, not 'x'" and returns Parsed::Error, so a branch
        // can return the call directly. It reads `value`, so takeValue has to come first.
        auto bad = [&](const char* what) {
            error = std::string(arg) + ": " + what + ", not '" + std::string(value) + "'";
            return Parsed::Error;
        };
        if (arg == "-h" || arg == "--help")
            return Parsed::Help;
        if (arg == "--version")
            return Parsed::Version;
        if (arg == "-o" || arg == "--output") {
            if (!takeValue())
                return Parsed::Error;
            // An empty value can arrive through "--output=" or a quoted empty argument.
            if (value.empty())
                return bad("a directory");
            options.output = std::string(value);
            haveOutput = true;
        } else if (arg == "--sky") {
            if (!takeValue())
                return Parsed::Error;
            options.sky = std::string(value);
        } else if (arg == "--sky-colour" || arg == "--sky-color") {
            std::uint32_t colour = 0;
            if (!takeValue())
                return Parsed::Error;
            if (!ParseColour(value, colour))
                return bad("six hexadecimal digits RRGGBB");
            // Set only after the text has parsed. An empty optional means the gradient, so black
            // (000000) remains a colour that can be asked for.
            options.skyColour = colour;
        } else if (arg == "--scale") {
            if (!takeValue())
                return Parsed::Error;
            // ParseFloat writes straight into options.scale, so a refused 0 or negative number is
            // left there; the error return is what keeps it from being used.
            if (!ParseFloat(value, options.scale) || !(options.scale > 0.0f))
                return bad("a number above 0");
        } else if (arg == "--up") {
            if (!takeValue())
                return Parsed::Error;
            if (value == "y" || value == "Y")
                options.up = UpAxis::Y;
            else if (value == "z" || value == "Z")
                options.up = UpAxis::Z;
            else
                return bad("y or z");
        } else if (arg == "--start") {
            std::array<float, 2> start {};
            if (!takeValue())
                return Parsed::Error;
            if (!ParseStart(value, start))
                return bad("two numbers X,Y");
            options.start = start;
        } else if (arg == "--max-triangles") {
            if (!takeValue())
                return Parsed::Error;
            if (!ParseCount(value, options.maxTriangles))
                return bad("a whole number above 0");
        } else if (arg == "--no-simplify" && !hasValue) {
            options.simplify = false;
        } else if (arg == "--no-ground" && !hasValue) {
            options.ground = false;
        } else if (arg == "--strict" && !hasValue) {
            options.strict = true;
        } else if (arg.starts_with("-") && arg != "-") {
            // Flags match only without a value, so "--strict=no" also lands here instead of
            // switching strict on. The message shows the part before the "=". A lone "-" passes
            // this test and is taken as a file name.
            error = "unknown option " + std::string(arg);
            return Parsed::Error;
        } else if (options.city.empty()) {
            options.city = std::string(arg);
        } else {
            error = "one city at a time: '" + std::string(arg) + "' is a second";
            return Parsed::Error;
        }
    }
    // Checked after the loop because the city and the output may stand anywhere among the options.
    // With both missing, the city is the one reported.
    if (options.city.empty()) {
        error = "no city model given";
        return Parsed::Error;
    }
    if (!haveOutput) {
        error = "no output directory given (-o DIR)";
        return Parsed::Error;
    }
    return Parsed::Run;
}

}  // namespace cityimport
