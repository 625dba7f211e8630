# Run by `cmake --install`: writes the desktop entry with the installed program's absolute
# path (quoted and escaped as desktop entries want it, for any prefix) and installs it
# into share/applications/ under the prefix, below DESTDIR when that is set.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(exec "${prefix}/bin/kestrane")
# Inside quotes, \ " ` and $ take a backslash; then every backslash of the value is doubled.
string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "${exec}")
set(KESTRANE_EXEC "\"${exec}\"")
configure_file("${KESTRANE_DESKTOP_TEMPLATE}" "${KESTRANE_DESKTOP_ENTRY}" @ONLY)
file(INSTALL DESTINATION "${prefix}/share/applications" TYPE FILE FILES "${KESTRANE_DESKTOP_ENTRY}")
