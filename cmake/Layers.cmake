# Every C++ file of the tree belongs to one zone, and a zone names the zones it may reach
# (DEPS) and the third-party libraries it owns (LIBS):
#   layers     src/<folder>/        one static library per folder      kestrane_layer
#   kit areas  tests/kit/<area>/    test doubles and helpers           kestrane_kit
#   programs   main.cpp, tools, benchmarks, fuzz targets               kestrane_zone + kestrane_executable
#   suites     test folders, one GoogleTest binary each                kestrane_suite, kestrane_unit_suites
# A zone links exactly the zones it names, and two build steps hold every file to that:
# cmake/check_layers.py, before anything compiles, fails on an #include of a file of a zone
# out of reach (however it is spelled: quotes, angle brackets, a relative path) or of a
# library the zone does not own; and each library zone is linked alone and whole with only
# what it reaches (layer_link_<zone>), so a call into a zone above fails at link time.
# Zones are declared whether or not their targets are built, so the check always covers
# the whole tree.

# Which include names belong to which third-party library (the names zones declare in LIBS).
set(KESTRANE_LIBRARY_HEADERS
  "sdl2=^SDL[_.]"
  "gl=^GL/"
  "x11=^X11/"
  "assimp=^assimp/"
  "meshoptimizer=^meshoptimizer.h$"
  "zlib=^zlib.h$"
  "stb=^stb_"
  "freetype=^(ft2build.h|freetype/)"
  "fontconfig=^fontconfig/"
  "imgui=^(imgui|backends/imgui_)"
  "gtest=^(gtest|gmock)/"
  "irrlicht=^irrlicht/"
  "osg=^(osg|osgDB|osgUtil|osgViewer|OpenThreads)/")

set(KESTRANE_LIBRARY_TARGET_sdl2 PkgConfig::SDL2)
set(KESTRANE_LIBRARY_TARGET_gl PkgConfig::GL)
set(KESTRANE_LIBRARY_TARGET_x11 PkgConfig::X11)
set(KESTRANE_LIBRARY_TARGET_meshoptimizer meshoptimizer::meshoptimizer)
set(KESTRANE_LIBRARY_TARGET_zlib PkgConfig::ZLIB)
set(KESTRANE_LIBRARY_TARGET_stb PkgConfig::STB)
set(KESTRANE_LIBRARY_TARGET_freetype PkgConfig::FREETYPE)
set(KESTRANE_LIBRARY_TARGET_fontconfig PkgConfig::FONTCONFIG)
# The widgets' font goes through ImGui's FreeType font builder, which libimgui.a carries.
set(KESTRANE_LIBRARY_TARGET_imgui PkgConfig::IMGUI PkgConfig::FREETYPE)
# Found only where they are used (tests/, tools/import, bench/peer).
set(KESTRANE_LIBRARY_TARGET_assimp PkgConfig::ASSIMP)
set(KESTRANE_LIBRARY_TARGET_gtest GTest::gtest)
set(KESTRANE_LIBRARY_TARGET_irrlicht KestraneIrrlicht)
set(KESTRANE_LIBRARY_TARGET_osg KestraneOsg)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KESTRANE_LINK_STUB ${CMAKE_BINARY_DIR}/layer_link_main.cpp)
file(WRITE ${KESTRANE_LINK_STUB} "// Only the libraries linked around it are checked.\nint main() { return 0; }\n")

# kestrane_zone(<name> <kind> PATHS <files or folders from the source root> [DEPS <zones>] [LIBS <libraries>])
# Declares a zone for the check; makes no target.
function(kestrane_zone name kind)
  cmake_parse_arguments(ZONE "" "" "PATHS;DEPS;LIBS" ${ARGN})
  get_property(zones GLOBAL PROPERTY KESTRANE_ZONES)
  if(name IN_LIST zones)
    message(FATAL_ERROR "zone ${name} is declared twice")
  endif()
  foreach(dep ${ZONE_DEPS})
    if(NOT dep IN_LIST zones)
      message(FATAL_ERROR "zone ${name}: '${dep}' is not a zone declared before it")
    endif()
  endforeach()
  foreach(library ${ZONE_LIBS})
    if(NOT DEFINED KESTRANE_LIBRARY_TARGET_${library})
      message(FATAL_ERROR "zone ${name}: unknown library '${library}'")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KESTRANE_ZONES ${name})
  set_property(GLOBAL PROPERTY KESTRANE_ZONE_KIND_${name} ${kind})
  set_property(GLOBAL PROPERTY KESTRANE_ZONE_PATHS_${name} ${ZONE_PATHS})
  set_property(GLOBAL PROPERTY KESTRANE_ZONE_DEPS_${name} ${ZONE_DEPS})
  set_property(GLOBAL PROPERTY KESTRANE_ZONE_LIBS_${name} ${ZONE_LIBS})
endfunction()

# The zones a zone reaches: itself and, transitively, every zone it names.
function(kestrane_zone_closure name out)
  set(result ${name})
  set(queue ${name})
  while(queue)
    list(POP_FRONT queue current)
    get_property(deps GLOBAL PROPERTY KESTRANE_ZONE_DEPS_${current})
    foreach(dep ${deps})
      if(NOT dep IN_LIST result)
        list(APPEND result ${dep})
        list(APPEND queue ${dep})
      endif()
    endforeach()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The targets that link a zone's own libraries.
function(kestrane_library_targets libraries out)
  set(targets)
  foreach(library ${libraries})
    list(APPEND targets ${KESTRANE_LIBRARY_TARGET_${library}})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The library of a declared zone from every .cpp below its folder (sub-folders too); a
# folder of headers only gives an interface library. `include_root` goes on the include
# path of everything that links it.
function(kestrane_zone_library name folder include_root)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  get_property(deps GLOBAL PROPERTY KESTRANE_ZONE_DEPS_${name})
  get_property(libs GLOBAL PROPERTY KESTRANE_ZONE_LIBS_${name})
  kestrane_library_targets("${libs}" library_targets)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${include_root})
    # Public: a zone's headers may show its libraries' types to the zones above.
    target_link_libraries(${name} PUBLIC ${deps} ${library_targets} PRIVATE kestrane_warnings)
    add_dependencies(${name} layer_check)
    set_property(GLOBAL APPEND PROPERTY KESTRANE_LINKED_ZONES ${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${include_root})
    target_link_libraries(${name} INTERFACE ${deps} ${library_targets})
  endif()
endfunction()

# kestrane_layer(<target> <folder under src/> [DEPS <layers>] [LIBS <libraries>])
function(kestrane_layer target folder)
  kestrane_zone(${target} layer PATHS src/${folder} ${ARGN})
  set_property(GLOBAL PROPERTY KESTRANE_LAYER_FOLDER_${target} ${folder})
  set_property(GLOBAL APPEND PROPERTY KESTRANE_LAYERS ${target})
  kestrane_zone_library(${target} src/${folder} ${PROJECT_SOURCE_DIR}/src)
endfunction()

# kestrane_kit(<target> <area under tests/kit/> [DEPS <zones>] [LIBS <libraries>])
# Built only with the tests or the benchmarks.
function(kestrane_kit target area)
  kestrane_zone(${target} kit PATHS tests/kit/${area} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY KESTRANE_KITS ${target})
  if(KESTRANE_TESTS OR KESTRANE_BENCH)
    kestrane_zone_library(${target} tests/kit/${area} ${PROJECT_SOURCE_DIR}/tests)
  endif()
endfunction()

# kestrane_library(<target> <folder from the source root> [DEPS <zones>] [LIBS <libraries>]):
# a library outside src/ (the tools' shared code), included by its folder's name.
function(kestrane_library target folder)
  kestrane_zone(${target} library PATHS ${folder} ${ARGN})
  get_filename_component(include_root ${PROJECT_SOURCE_DIR}/${folder} DIRECTORY)
  kestrane_zone_library(${target} ${folder} ${include_root})
endfunction()

# kestrane_executable(<target> ZONE <zone> SOURCES <files>): an executable of a declared
# zone, linking what the zone names.
function(kestrane_executable target)
  cmake_parse_arguments(EXE "" "ZONE" "SOURCES" ${ARGN})
  get_property(deps GLOBAL PROPERTY KESTRANE_ZONE_DEPS_${EXE_ZONE})
  get_property(libs GLOBAL PROPERTY KESTRANE_ZONE_LIBS_${EXE_ZONE})
  kestrane_library_targets("${libs}" library_targets)
  # A zone of headers alone (bench_figures) has nothing to link.
  set(linked)
  foreach(dep ${deps})
    if(TARGET ${dep})
      list(APPEND linked ${dep})
    endif()
  endforeach()
  add_executable(${target} ${EXE_SOURCES})
  target_link_libraries(${target} PRIVATE ${linked} ${library_targets} kestrane_warnings)
  add_dependencies(${target} layer_check layer_links)
endfunction()

# The kit areas a suite of a zone may use: those whose layers the zone reaches.
function(kestrane_kits_within zone out)
  kestrane_zone_closure(${zone} reach)
  get_property(kits GLOBAL PROPERTY KESTRANE_KITS)
  set(result)
  foreach(kit ${kits})
    kestrane_zone_closure(${kit} kit_reach)
    set(fits TRUE)
    foreach(member ${kit_reach})
      get_property(kind GLOBAL PROPERTY KESTRANE_ZONE_KIND_${member})
      if(NOT kind STREQUAL "kit" AND NOT member IN_LIST reach)
        set(fits FALSE)
      endif()
    endforeach()
    if(fits)
      list(APPEND result ${kit})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The checks: the rules as JSON for cmake/check_layers.py, the include check every
# library waits for, and one whole-archive link of each library zone.
function(kestrane_zone_rules)
  get_property(zones GLOBAL PROPERTY KESTRANE_ZONES)
  set(entries)
  set(checked_files)
  foreach(zone ${zones})
    get_property(kind GLOBAL PROPERTY KESTRANE_ZONE_KIND_${zone})
    get_property(paths GLOBAL PROPERTY KESTRANE_ZONE_PATHS_${zone})
    get_property(libs GLOBAL PROPERTY KESTRANE_ZONE_LIBS_${zone})
    kestrane_zone_closure(${zone} reach)
    list(TRANSFORM paths REPLACE "(.+)" "\"\\1\"" OUTPUT_VARIABLE quoted_paths)
    list(TRANSFORM reach REPLACE "(.+)" "\"\\1\"" OUTPUT_VARIABLE quoted_reach)
    list(TRANSFORM libs REPLACE "(.+)" "\"\\1\"" OUTPUT_VARIABLE quoted_libs)
    list(JOIN quoted_paths ", " paths_text)
    list(JOIN quoted_reach ", " reach_text)
    list(JOIN quoted_libs ", " libs_text)
    list(APPEND entries
      "    {\"name\": \"${zone}\", \"kind\": \"${kind}\", \"paths\": [${paths_text}], \"reach\": [${reach_text}], \"libs\": [${libs_text}]}")
  endforeach()
  set(library_entries)
  foreach(entry ${KESTRANE_LIBRARY_HEADERS})
    string(REGEX REPLACE "=.*" "" library "${entry}")
    string(REGEX REPLACE "^[^=]*=" "" pattern "${entry}")
    list(APPEND library_entries "    \"${library}\": \"${pattern}\"")
  endforeach()
  list(JOIN entries ",\n" zones_text)
  list(JOIN library_entries ",\n" libraries_text)
  set(rules_file ${CMAKE_BINARY_DIR}/layer_rules.json)
  file(WRITE ${rules_file}
    "{\n  \"roots\": [\"src\", \"tests\", \"tools\", \"bench\", \"fuzz\"],\n"
    "  \"include_roots\": [\"src\", \"tests\", \"tools\"],\n"
    "  \"libraries\": {\n${libraries_text}\n  },\n"
    "  \"zones\": [\n${zones_text}\n  ]\n}\n")

  set(globs)
  foreach(root src tests tools bench fuzz)
    list(APPEND globs ${PROJECT_SOURCE_DIR}/${root}/*.cpp ${PROJECT_SOURCE_DIR}/${root}/*.h)
  endforeach()
  file(GLOB_RECURSE checked_files CONFIGURE_DEPENDS ${globs})
  set(stamp ${CMAKE_BINARY_DIR}/layer_check.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/check_layers.py
            --rules ${rules_file} --source ${PROJECT_SOURCE_DIR} --stamp ${stamp}
    DEPENDS ${checked_files} ${rules_file} ${PROJECT_SOURCE_DIR}/cmake/check_layers.py
    COMMENT "Checking every file's includes against its zone"
    VERBATIM)
  add_custom_target(layer_check DEPENDS ${stamp})

  # Whole archives: every object of the zone is linked, whether anything uses it or not.
  get_property(linked GLOBAL PROPERTY KESTRANE_LINKED_ZONES)
  set(link_checks)
  foreach(zone ${linked})
    get_property(paths GLOBAL PROPERTY KESTRANE_ZONE_PATHS_${zone})
    kestrane_zone_closure(${zone} reach)
    list(JOIN reach "," reach_text)
    add_executable(layer_link_${zone} ${KESTRANE_LINK_STUB})
    target_link_libraries(layer_link_${zone} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${zone}>")
    set_property(TARGET layer_link_${zone} PROPERTY RULE_LAUNCH_LINK
      "${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/link_rule.py --source ${PROJECT_SOURCE_DIR} --zone ${zone} --folder ${paths} --reach ${reach_text} --")
    set_property(TARGET layer_link_${zone} PROPERTY RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer_link_checks)
    list(APPEND link_checks layer_link_${zone})
  endforeach()
  add_custom_target(layer_links)
  if(link_checks)
    add_dependencies(layer_links ${link_checks})
  endif()
endfunction()
