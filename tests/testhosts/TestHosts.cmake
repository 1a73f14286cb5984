# Network tests among simulated instruments in two network namespaces, set up
# and removed by scripts/testhosts.sh as CTest fixtures.
set(RELAY_TESTHOSTS_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/testhosts.sh)

# relay_testhosts_profile(PROFILE TABLE PROGRAMS name=target ...)
# One set-up of the table's hosts, shared by the tests that name the profile.
function(relay_testhosts_profile profile table)
  cmake_parse_arguments(ARG "" "" "PROGRAMS" ${ARGN})
  set(state ${CMAKE_BINARY_DIR}/testhosts/${profile})
  set(programs)
  foreach(pair ${ARG_PROGRAMS})
    string(REPLACE "=" ";" parts ${pair})
    list(GET parts 0 program)
    list(GET parts 1 target)
    list(APPEND programs "${program}=$<TARGET_FILE:${target}>")
  endforeach()
  add_test(NAME testhosts_${profile}_up COMMAND ${RELAY_TESTHOSTS_SCRIPT} up ${state} ${table} ${programs})
  add_test(NAME testhosts_${profile}_down COMMAND ${RELAY_TESTHOSTS_SCRIPT} down ${state})
  set_tests_properties(testhosts_${profile}_up PROPERTIES FIXTURES_SETUP testhosts_${profile}
                       RESOURCE_LOCK testhosts_${profile} LABELS testhosts TIMEOUT 60)
  set_tests_properties(testhosts_${profile}_down PROPERTIES FIXTURES_CLEANUP testhosts_${profile}
                       RESOURCE_LOCK testhosts_${profile} LABELS testhosts TIMEOUT 60)
endfunction()

# relay_testhosts_test(NAME PROFILE TARGET FILTER [LABELS ...])
# Runs the gtest executable TARGET, limited to FILTER, in the profile's test
# namespace. Skipped (77) where the namespaces cannot be made.
function(relay_testhosts_test name profile target filter)
  cmake_parse_arguments(ARG "" "" "LABELS" ${ARGN})
  set(state ${CMAKE_BINARY_DIR}/testhosts/${profile})
  add_test(NAME ${name}
           COMMAND ${RELAY_TESTHOSTS_SCRIPT} run ${state} -- $<TARGET_FILE:${target}> --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED testhosts_${profile} RESOURCE_LOCK testhosts_${profile}
                       SKIP_RETURN_CODE 77 LABELS "testhosts;${ARG_LABELS}")
endfunction()
