# Fails the build when a product file includes by a path that climbs out of its folder
# (#include "../flight/flight_state.h"). A quoted include is looked up beside the including file
# first, so such a path would reach a higher layer past the include folders that keep each layer
# to its own headers and those below. Run by the build with SOURCE_DIR, LAYERS (the layer
# folders, separated by commas) and STAMP set.
string(REPLACE "," ";" LAYERS "${LAYERS}")
set(offences "")
foreach(layer IN LISTS LAYERS)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${layer}/*.cpp ${SOURCE_DIR}/${layer}/*.h)
  foreach(path IN LISTS files)
    file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.[/\\\\]")
    foreach(line IN LISTS lines)
      file(RELATIVE_PATH rel ${SOURCE_DIR} ${path})
      string(STRIP "${line}" line)
      string(APPEND offences "  ${rel}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(offences)
  message(FATAL_ERROR "Includes that climb out of their folder (name the header from its layer, "
                      "as \"world/river_profile.h\"):\n${offences}")
endif()
file(TOUCH ${STAMP})
