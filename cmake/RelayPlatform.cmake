# Platform files are named <base>_<platform>.cpp: <base>_linux.cpp on Linux,
# <base>_windows.cpp on Windows. A target names the base only:
#
#   relay_platform_sources(<target> <base>...)
#
# Each base resolves to the file for the platform being built; a platform without its
# file stops the configure step with a message naming what is missing.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(RELAY_PLATFORM linux)
elseif(WIN32)
  set(RELAY_PLATFORM windows)
else()
  message(FATAL_ERROR "No platform files for ${CMAKE_SYSTEM_NAME}: add <base>_<platform>.cpp files "
                      "and name the platform in cmake/RelayPlatform.cmake")
endif()

function(relay_platform_sources target)
  set(missing)
  foreach(base ${ARGN})
    set(file ${base}_${RELAY_PLATFORM}.cpp)
    if(NOT IS_ABSOLUTE ${file})
      set(file ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endif()
    if(EXISTS ${file})
      target_sources(${target} PRIVATE ${file})
    else()
      list(APPEND missing ${file})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing "\n  " missing_text)
    message(FATAL_ERROR "${target} has no ${RELAY_PLATFORM} implementation of:\n  ${missing_text}")
  endif()
endfunction()
