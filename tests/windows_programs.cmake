# The Windows programs, run under Wine, against the Linux programs built
# from the same sources: every example, a round trip, names, the same-file
# check, the end of standard input, the warnings of hex-to-image and the
# options for scripts (tools/check_windows_programs.sh).

# The Linux programs, built with the build machine's compiler.
include(ExternalProject)
ExternalProject_Add(linux_programs
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/linux-programs
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DWARNINGS_AS_ERRORS=ON -DBUILD_TESTING=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target hex-to-image image-to-hex
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

# Wine must start, or every test that needs it fails (none is skipped).
# Its server is kept for the whole run, so that no program under test meets
# a server on its way out, and ended after it.
add_test(NAME wine_starts COMMAND sh -c "\"$0\" --keep-server && \"$0\" cmd /c echo Wine has started"
  ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(wine_starts PROPERTIES FIXTURES_SETUP wine PASS_REGULAR_EXPRESSION "Wine has started")
add_test(NAME wine_stops COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --stop-server)
set_tests_properties(wine_stops PROPERTIES FIXTURES_CLEANUP wine)

foreach(group examples round_trip names same_file end_of_input warnings scripts)
  add_test(NAME windows_programs.${group}
    COMMAND ${PROJECT_SOURCE_DIR}/tools/check_windows_programs.sh ${group}
            $<TARGET_FILE:hex-to-image> $<TARGET_FILE:image-to-hex>
            ${CMAKE_BINARY_DIR}/linux-programs/hex-to-image ${CMAKE_BINARY_DIR}/linux-programs/image-to-hex
            ${PROJECT_SOURCE_DIR}/examples)
  set_tests_properties(windows_programs.${group} PROPERTIES FIXTURES_REQUIRED wine)
endforeach()
