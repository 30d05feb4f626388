# Fails when a file of src/engine, src/export or src/ui includes a header by a path that
# leaves its layer ("../"), includes the toolkit (<Q...>, <qt...>) or a layer above it
# (app/, batch/).
set(offenders "")
foreach(layer engine export ui)
  file(GLOB_RECURSE files ${SOURCE_DIR}/src/${layer}/*.h ${SOURCE_DIR}/src/${layer}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](\\.\\./|Q|qt|app/|batch/)")
    foreach(line IN LISTS lines)
      list(APPEND offenders "${file}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n" text)
  message(FATAL_ERROR "includes that leave their layer:\n${text}")
endif()
