# Install-time half of lumivale_install_desktop_entry: fills LUMIVALE_ENTRY_TEMPLATE into
# LUMIVALE_ENTRY with the paths of both programs in LUMIVALE_ENTRY_BINDIR under the prefix being
# installed to. A path with a blank or another character the Exec line reserves is quoted; one
# with a character that would need escaping inside the quotes ('"', '`', '$', '\', '%') or a
# control character is refused, and the install stops.
cmake_path(ABSOLUTE_PATH LUMIVALE_ENTRY_BINDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
  OUTPUT_VARIABLE bindir)
string(ASCII 1 first_control)
string(ASCII 31 last_control)
string(ASCII 127 delete)
foreach(program Lumivale saver)
  set(path "${bindir}/${program}")
  if(path MATCHES "[\"`$\\\\%]" OR path MATCHES "[${first_control}-${last_control}${delete}]")
    message(FATAL_ERROR "The program path '${path}' cannot be written into a desktop entry: "
      "choose an install prefix without '\"', '`', '$', '\\', '%' or control characters.")
  endif()
  set(PATH_${program} "${path}")
  if(path MATCHES "[ '<>~|&;*?#()]")
    set(EXEC_${program} "\"${path}\"")
  else()
    set(EXEC_${program} "${path}")
  endif()
endforeach()
configure_file("${LUMIVALE_ENTRY_TEMPLATE}" "${LUMIVALE_ENTRY}" @ONLY)
