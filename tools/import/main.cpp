// kestrane-import CITY [options] -o DIR: a city modelled in a current 3D tool (glTF, OBJ,
// FBX, anything assimp reads), as the files the ride reads. Exit status 0 when DIR/3d-city
// was written, 1 when the city could not be, 2 on a wrong command line.
#include <cstdio>

#include "city_import.h"
#include "guarded_run.h"
#include "options.h"

int main(int argc, char** argv)
{
    cityimport::Options options;
    std::string error;
    switch (cityimport::ParseOptions(argc, argv, options, error)) {
    case cityimport::Parsed::Help:
        std::fputs(cityimport::UsageText(), stdout);
        return 0;
    case cityimport::Parsed::Version:
        std::fputs("kestrane-import " KESTRANE_VERSION "\n", stdout);
        return 0;
    case cityimport::Parsed::Error:
        std::fprintf(stderr, "kestrane-import: %s\n\n%s", error.c_str(), cityimport::UsageText());
        return 2;
    case cityimport::Parsed::Run:
        break;
    }
    return cityimport::RunGuarded(options.output, [&] { return cityimport::ImportCity(options); });
}
