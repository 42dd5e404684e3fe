# cmake -DBUILD=<build tree> -DWORK=<scratch folder> -P check_install.cmake
# Installs the build twice (a prefix with a blank, as a user's home may have; DESTDIR with /usr, as
# a package is made) and checks the installed files (the client program beside the programs'
# folder, in libexec/lumivale/), the desktop entries' keys and the icons' sizes;
# then runs the installed `saver -install` in a fresh home and checks that ~/.xscreensaver lists the
# installed screensaver.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "'${ARGN}' failed (${result}):\n${out}")
  endif()
endfunction()

# The entry starts with its group and holds the line given as a whole line. One line a call: a
# line's ';' would split a list of them.
function(expect_line file line)
  file(READ "${file}" text)
  string(FIND "\n${text}" "\n${line}\n" at)
  if(NOT text MATCHES "^\\[Desktop Entry\\]\n" OR at EQUAL -1)
    message(FATAL_ERROR "${file}: no line '${line}' in the group [Desktop Entry]:\n${text}")
  endif()
endfunction()

set(sizes 16 32 48 128 256)
# root: where the files land; prefix: the prefix the entries name; quote: around a program's path
# in an Exec line (a path with a blank is quoted).
foreach(case user package)
  if(case STREQUAL "user")
    set(prefix "${WORK}/user home/.local")
    set(root "${prefix}")
    set(quote "\"")
    run(${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}")
  else()
    set(prefix "/usr")
    set(root "${WORK}/package/usr")
    set(quote "")
    run(${CMAKE_COMMAND} -E env "DESTDIR=${WORK}/package" ${CMAKE_COMMAND} --install "${BUILD}"
      --prefix "${prefix}")
  endif()

  # Exactly these files: no test, bench or development tool. Lumivale is the start-up program that
  # executes the client program from libexec/lumivale/.
  set(expected bin/Lumivale bin/saver libexec/lumivale/lumivale-client
    share/applications/lumivale.desktop
    share/applications/screensavers/lumivale-saver.desktop)
  foreach(size ${sizes})
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/lumivale.png)
  endforeach()
  file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
  list(SORT installed)
  list(SORT expected)
  if(NOT installed STREQUAL expected)
    message(FATAL_ERROR "${case}: installed\n  ${installed}\nexpected\n  ${expected}")
  endif()
  foreach(program bin/Lumivale bin/saver libexec/lumivale/lumivale-client)
    file(READ "${root}/${program}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
      message(FATAL_ERROR "${case}: ${program} is no program")
    endif()
  endforeach()

  set(client "${root}/share/applications/lumivale.desktop")
  set(saver "${root}/share/applications/screensavers/lumivale-saver.desktop")
  foreach(entry "${client}" "${saver}")
    expect_line("${entry}" "Type=Application")
    expect_line("${entry}" "Name=Lumivale")
    expect_line("${entry}" "Icon=lumivale")
    expect_line("${entry}" "Terminal=false")
  endforeach()
  expect_line("${client}" "Exec=${quote}${prefix}/bin/Lumivale${quote}")
  expect_line("${client}" "TryExec=${prefix}/bin/Lumivale")
  expect_line("${client}" "Categories=Graphics;Photography;")
  expect_line("${saver}" "Exec=${quote}${prefix}/bin/saver${quote} -root")
  expect_line("${saver}" "TryExec=${prefix}/bin/saver")
  expect_line("${saver}" "Categories=Screensaver;")
  expect_line("${saver}" "OnlyShowIn=MATE;XFCE;")

  # A PNG starts with its signature and the IHDR chunk, which holds the width and the height.
  foreach(size ${sizes})
    set(icon "${root}/share/icons/hicolor/${size}x${size}/apps/lumivale.png")
    file(READ "${icon}" header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 32 8 width)
    string(SUBSTRING "${header}" 40 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT header MATCHES "^89504e470d0a1a0a0000000d49484452" OR NOT width EQUAL size
       OR NOT height EQUAL size)
      message(FATAL_ERROR "${icon}: not a ${size} x ${size} PNG (${header})")
    endif()
  endforeach()
endforeach()

# The installed screensaver registers the installed program (its path has a blank: quoted).
set(home "${WORK}/home")
set(runtime "${WORK}/runtime")
file(MAKE_DIRECTORY "${home}" "${runtime}")
file(CHMOD "${runtime}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(WRITE "${home}/.xscreensaver" "timeout:\t0:10:00\nprograms:\t\t\\\n\t\tmaze -root\t\\n\n")
set(saver "${WORK}/user home/.local/bin/saver")
run(${CMAKE_COMMAND} -E env "HOME=${home}" "XDG_CONFIG_HOME=${home}/.config"
  "XDG_DATA_HOME=${home}/.local/share" "XDG_RUNTIME_DIR=${runtime}" "${saver}" -install)
file(READ "${home}/.xscreensaver" listed)
string(FIND "${listed}" "\"Lumivale\"  '${saver}' -root" at)
if(at EQUAL -1)
  message(FATAL_ERROR "~/.xscreensaver does not list the installed screensaver:\n${listed}")
endif()
