# Visibility and the export lists of the relay libraries.
#
#   relay_library_visibility(<target>...)
#     Builds the targets with hidden visibility (inline functions included) and defines
#     RELAY_BUILDING_LIBRARY, so that RELAY_EXPORT from relay_export.h marks the exports
#     (dllexport on Windows). Use it on each shared library and on every object library
#     compiled into one.
#
#   relay_check_exports(<library-target> <list-file> [TEST_NAME <name>])
#     Adds a test that lists the library's dynamic symbols (demangled) and compares them
#     with the list: every line must match at least one symbol, and every symbol must
#     match a line. A line is a symbol name where '*' stands for any text; '#' starts a
#     comment line. On Windows the DLL's export table is compared, with the list
#     <name>_windows.exports beside the list where the DLL's names differ.
set(RELAY_CHECK_EXPORTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/CheckExports.cmake)

function(relay_library_visibility)
  foreach(target ${ARGN})
    set_target_properties(${target} PROPERTIES
      C_VISIBILITY_PRESET hidden
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON)
    target_compile_definitions(${target} PRIVATE RELAY_BUILDING_LIBRARY)
  endforeach()
endfunction()

function(relay_check_exports target list_file)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "TEST_NAME" "")
  if(NOT arg_TEST_NAME)
    set(arg_TEST_NAME ${target}_export_list)
  endif()
  if(NOT IS_ABSOLUTE ${list_file})
    set(list_file ${CMAKE_CURRENT_SOURCE_DIR}/${list_file})
  endif()
  if(WIN32)
    get_filename_component(list_dir ${list_file} DIRECTORY)
    get_filename_component(list_name ${list_file} NAME_WE)
    if(EXISTS ${list_dir}/${list_name}_windows.exports)
      set(list_file ${list_dir}/${list_name}_windows.exports)
    endif()
    find_program(RELAY_CXXFILT NAMES ${RELAY_MINGW_PREFIX}-c++filt c++filt REQUIRED)
  endif()
  if(NOT EXISTS ${list_file})
    message(FATAL_ERROR "relay_check_exports: ${list_file} does not exist")
  endif()
  add_test(NAME ${arg_TEST_NAME}
           COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJDUMP=${CMAKE_OBJDUMP} -DCXXFILT=${RELAY_CXXFILT}
                   -DLIBRARY=$<TARGET_FILE:${target}> -DEXPECTED=${list_file} -P ${RELAY_CHECK_EXPORTS_SCRIPT})
  set_tests_properties(${arg_TEST_NAME} PROPERTIES LABELS exports)
endfunction()
