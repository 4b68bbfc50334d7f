cmake_minimum_required(VERSION 3.20)
# Runs ImageMagick over the rows of ToolIcons.cmake and writes the generated
# source (names + RGBA bytes) and the program icon.
include(${ROWS})

# Runs convert with the arguments that follow `out` (they write the raw file
# `file`), checks its size against `expected` and sets `out` to its bytes as
# C initialisers.
function(convert_to_bytes what file expected out)
  execute_process(COMMAND ${CONVERT} ${ARGN} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "convert failed for ${what}: ${err}")
  endif()
  file(SIZE ${file} size)
  if(NOT size EQUAL expected)
    message(FATAL_ERROR "${what}: ${size} bytes instead of ${expected}")
  endif()
  file(READ ${file} hex HEX)
  file(REMOVE ${file})
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
set(names "")
set(bytes "")
set(count 0)
foreach(row IN LISTS RV_TOOL_ICONS)
  string(REPLACE "|" ";" f "${row}")
  list(GET f 0 name)
  list(GET f 1 src)
  list(LENGTH f n)
  set(steps "")
  if(n GREATER 2)
    list(GET f 2 steps)
  endif()
  if(src STREQUAL "-")
    set(input -size 16x16 xc:none)
  else()
    set(input ${TANGO}/${src})
    if(NOT EXISTS ${input})
      message(FATAL_ERROR "Tango icon missing: ${input} (install tango-icon-theme: tools/setup.sh)")
    endif()
  endif()
  separate_arguments(args UNIX_COMMAND "${steps}")
  convert_to_bytes("icon ${name}" ${dir}/icon.rgba 1024 hex
    -background none ${input} -alpha set ${args} +repage -gravity center -background none
    -extent 16x16 -depth 8 RGBA:${dir}/icon.rgba)
  string(APPEND bytes "  // ${name}\n  ${hex}\n")
  string(APPEND names "    \"${name}\",\n")
  math(EXPR count "${count} + 1")
endforeach()
file(WRITE ${OUT}.tmp "// Generated at build time from the Tango icon theme and our own drawings; do not edit.
#include <cstdint>

extern const int kToolIconCount = ${count};
extern const char* const kToolIconNames[] = {
${names}};
extern const uint8_t kToolIconPixels[] = {
${bytes}};
")
file(RENAME ${OUT}.tmp ${OUT})

# The program icon: the camera on a blue ground with a red frame, 16, 32 and 48 pixels.
set(draw16 -size 16x16 xc:none -fill "#3465a4" -stroke "#204a87" -draw "roundrectangle 0.5,0.5 15.5,15.5 3,3"
    ( ${TANGO}/devices/camera-photo.png -resize 12x12 ) -gravity center -composite)
set(draw32 -size 32x32 xc:none -fill "#3465a4" -stroke "#204a87" -strokewidth 2 -draw "roundrectangle 1,1 30,30 6,6"
    ( ${TANGO}/../32x32/devices/camera-photo.png -resize 24x24 ) -gravity center -composite
    -fill none -stroke "#ef2929" -strokewidth 1 -draw "rectangle 2.5,2.5 29.5,29.5")
set(draw48 -size 48x48 xc:none -fill "#3465a4" -stroke "#204a87" -strokewidth 2 -draw "roundrectangle 1,1 46,46 9,9"
    ( ${TANGO}/../32x32/devices/camera-photo.png -filter Catrom -resize 36x36 ) -gravity center -composite
    -fill none -stroke "#ef2929" -strokewidth 2 -draw "rectangle 4,4 43,43")
execute_process(
  COMMAND ${CONVERT} ( ${draw16} ) ( ${draw32} ) ( ${draw48} ) ${ICO}
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "convert failed for the program icon: ${err}")
endif()

# The catalog's pictures of a folder and of a file that cannot be shown: 70 x 70,
# black and white, from the Tango folder and missing-image icons.
set(cat_names "")
set(cat_bytes "")
foreach(pair "Folder|places/folder.png" "File|status/image-missing.png")
  string(REPLACE "|" ";" f "${pair}")
  list(GET f 0 name)
  list(GET f 1 src)
  set(input ${TANGO}/../32x32/${src})
  if(NOT EXISTS ${input})
    message(FATAL_ERROR "Tango icon missing: ${input} (install tango-icon-theme: tools/setup.sh)")
  endif()
  convert_to_bytes("catalog picture ${name}" ${dir}/symbol.gray 4900 hex
    -size 70x70 xc:white ( ${input} -filter Catrom -resize 52x52 ) -gravity center -composite
    -colorspace Gray -threshold 75% -depth 8 GRAY:${dir}/symbol.gray)
  string(APPEND cat_bytes "  // ${name}\n  ${hex}\n")
endforeach()
file(WRITE ${CAT}.tmp "// Generated at build time from the Tango icon theme; do not edit.
#include <cstdint>

// 70 x 70 grey levels (0 or 255), top row first: a folder, then a file that cannot be shown.
extern const uint8_t kCatalogSymbolPixels[] = {
${cat_bytes}};
")
file(RENAME ${CAT}.tmp ${CAT})
