// Leaks that belong to system libraries, not to us; without these every sanitizer run of
// the unit tests would fail on them.
// - assimp 5.2.5's .X parser leaks its half-built scene when it gives up on a broken file.
// - fontconfig keeps its process-wide configuration, made by FcInit, until exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libassimp.so\n"
           "leak:libfontconfig.so\n";
}
