# Run when installing: installs the debug symbols of PICMASK_DEBUG_BINARY (a
# binary of the build tree) as lib/debug/.build-id/NN/REST.debug, where gdb
# looks for them by the build ID that the stripped, installed copy keeps.
execute_process(COMMAND readelf -n "${PICMASK_DEBUG_BINARY}"
  OUTPUT_VARIABLE Notes RESULT_VARIABLE Result)
if(NOT Result EQUAL 0 OR NOT Notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "${PICMASK_DEBUG_BINARY} has no build ID (link it with --build-id)")
endif()
set(Directory "${CMAKE_MATCH_1}")
set(Name "${CMAKE_MATCH_2}.debug")
get_filename_component(Scratch "${PICMASK_DEBUG_BINARY}.debug" ABSOLUTE)
execute_process(COMMAND objcopy --only-keep-debug --compress-debug-sections=zlib
  "${PICMASK_DEBUG_BINARY}" "${Scratch}" RESULT_VARIABLE Result)
if(NOT Result EQUAL 0)
  message(FATAL_ERROR "objcopy could not keep the debug symbols of ${PICMASK_DEBUG_BINARY}")
endif()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/debug/.build-id/${Directory}"
  TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  FILES "${Scratch}" RENAME "${Name}")
