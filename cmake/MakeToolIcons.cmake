cmake_minimum_required(VERSION 3.20)
# Runs ImageMagick over the rows of ToolIcons.cmake and writes the generated
# source (names + RGBA bytes) and the program icon.
include(${ROWS})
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
  execute_process(
    COMMAND ${CONVERT} -background none ${input} -alpha set ${args} +repage -gravity center -background none
            -extent 16x16 -depth 8 RGBA:${dir}/icon.rgba
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "convert failed for ${name}: ${err}")
  endif()
  file(SIZE ${dir}/icon.rgba size)
  if(NOT size EQUAL 1024)
    message(FATAL_ERROR "icon ${name}: ${size} bytes instead of 1024")
  endif()
  file(READ ${dir}/icon.rgba hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(APPEND bytes "  // ${name}\n  ${hex}\n")
  string(APPEND names "    \"${name}\",\n")
  math(EXPR count "${count} + 1")
endforeach()
file(REMOVE ${dir}/icon.rgba)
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
  execute_process(
    COMMAND ${CONVERT} -size 70x70 xc:white ( ${input} -filter Catrom -resize 52x52 ) -gravity center -composite
            -colorspace Gray -threshold 75% -depth 8 GRAY:${dir}/symbol.gray
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "convert failed for the catalog picture ${name}: ${err}")
  endif()
  file(SIZE ${dir}/symbol.gray size)
  if(NOT size EQUAL 4900)
    message(FATAL_ERROR "catalog picture ${name}: ${size} bytes instead of 4900")
  endif()
  file(READ ${dir}/symbol.gray hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(APPEND cat_bytes "  // ${name}\n  ${hex}\n")
endforeach()
file(REMOVE ${dir}/symbol.gray)
file(WRITE ${CAT}.tmp "// Generated at build time from the Tango icon theme; do not edit.
#include <cstdint>

// 70 x 70 grey levels (0 or 255), top row first: a folder, then a file that cannot be shown.
extern const uint8_t kCatalogSymbolPixels[] = {
${cat_bytes}};
")
file(RENAME ${CAT}.tmp ${CAT})
