# The system's layers, one library per folder of src/. A layer links only the layers it may
# include and the third-party libraries its folder owns; cmake/check_layers.cmake turns
# that declaration into a build step that fails on an include going up or sideways, or on
# a library header used outside the folders that own it.

# Which include names belong to which third-party library (the names layers declare in LIBS).
# No layer owns assimp: only the tests link it, so the check refuses its headers in src/.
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
  "imgui=^(imgui|backends/imgui_)")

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

# kestrane_layer(<target> <folder under src/> [DEPS <layer targets>] [LIBS <library names>])
function(kestrane_layer target folder)
  cmake_parse_arguments(LAYER "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  set(library_targets)
  foreach(library ${LAYER_LIBS})
    if(NOT DEFINED KESTRANE_LIBRARY_TARGET_${library})
      message(FATAL_ERROR "layer ${target}: unknown library '${library}'")
    endif()
    list(APPEND library_targets ${KESTRANE_LIBRARY_TARGET_${library}})
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    # Public: a layer's headers may show its libraries' types to the layers above.
    target_link_libraries(${target} PUBLIC ${LAYER_DEPS} ${library_targets} PRIVATE kestrane_warnings)
    add_dependencies(${target} layer_check)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${LAYER_DEPS} ${library_targets})
  endif()
  set_property(GLOBAL APPEND PROPERTY KESTRANE_LAYERS ${target})
  set_property(GLOBAL PROPERTY KESTRANE_LAYER_FOLDER_${target} ${folder})
  set_property(GLOBAL PROPERTY KESTRANE_LAYER_DEPS_${target} ${LAYER_DEPS})
  set_property(GLOBAL PROPERTY KESTRANE_LAYER_LIBS_${target} ${LAYER_LIBS})
endfunction()

# The folders a layer may include: its own and those of every layer below it, transitively.
function(kestrane_layer_closure target out)
  set(result ${target})
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    get_property(deps GLOBAL PROPERTY KESTRANE_LAYER_DEPS_${current})
    foreach(dep ${deps})
      if(NOT dep IN_LIST result)
        list(APPEND result ${dep})
        list(APPEND queue ${dep})
      endif()
    endforeach()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Writes the rules for the checker and adds the build step every layer waits for.
function(kestrane_layer_rules)
  get_property(layers GLOBAL PROPERTY KESTRANE_LAYERS)
  set(rules "set(KESTRANE_LIBRARY_HEADERS \"${KESTRANE_LIBRARY_HEADERS}\")\n")
  string(APPEND rules "set(KESTRANE_LAYERS \"${layers}\")\n")
  set(all_sources)
  foreach(layer ${layers})
    get_property(folder GLOBAL PROPERTY KESTRANE_LAYER_FOLDER_${layer})
    get_property(libs GLOBAL PROPERTY KESTRANE_LAYER_LIBS_${layer})
    kestrane_layer_closure(${layer} closure)
    set(folders)
    foreach(member ${closure})
      get_property(member_folder GLOBAL PROPERTY KESTRANE_LAYER_FOLDER_${member})
      list(APPEND folders ${member_folder})
    endforeach()
    string(APPEND rules "set(FOLDER_${layer} \"${folder}\")\n")
    string(APPEND rules "set(ALLOWED_FOLDERS_${layer} \"${folders}\")\n")
    string(APPEND rules "set(ALLOWED_LIBS_${layer} \"${libs}\")\n")
    file(GLOB files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
    list(APPEND all_sources ${files})
  endforeach()
  set(rules_file ${CMAKE_BINARY_DIR}/layer_rules.cmake)
  file(WRITE ${rules_file} "${rules}")
  set(stamp ${CMAKE_BINARY_DIR}/layer_check.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DRULES=${rules_file} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/src
            -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
    DEPENDS ${all_sources} ${rules_file} ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
    COMMENT "Checking the layers' includes"
    VERBATIM)
  add_custom_target(layer_check DEPENDS ${stamp})
endfunction()
