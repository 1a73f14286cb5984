# The Linux suite's portable test sources, compiled unchanged into one Windows program per area
# and run under wine. What is left out needs Linux (its system calls, its simulated driver taken
# over from the C library, child processes or network namespaces); each such file or case is named
# below with its reason.
set(RELAY_LINUX_TEST_DIR ${PROJECT_SOURCE_DIR}/tests)
set(RELAY_PORTABLE_PCIE_DIR ${PROJECT_SOURCE_DIR}/PCIeRelay/Source)

# The session core compiled into two DLLs, the way both relay DLLs compile it: each keeps its
# own session table. (A DLL binds its own symbols; Linux needs -Bsymbolic for the same.)
foreach(probe A B)
  add_library(win_coreprobe${probe} SHARED ${RELAY_LINUX_TEST_DIR}/core/session_table_lib.cpp)
  target_include_directories(win_coreprobe${probe} PRIVATE ${PROJECT_SOURCE_DIR}/core ${PROJECT_SOURCE_DIR}/include)
  target_compile_definitions(win_coreprobe${probe} PRIVATE PROBE_PREFIX=probe${probe})
  # Every symbol of the probe's own objects is exported, none of the statically linked runtime's.
  target_link_options(win_coreprobe${probe} PRIVATE -Wl,--exclude-libs,ALL)
endforeach()
add_executable(win_core_portable_tests ${RELAY_LINUX_TEST_DIR}/core/session_table_isolation_test.cpp)
target_link_libraries(win_core_portable_tests PRIVATE win_coreprobeA win_coreprobeB GTest::gtest_main)
relay_windows_tests(win_core_portable_tests)

# The parameter model: command parsing, its bounds, the instrument tables.
add_executable(win_paramodel_portable_tests
  ${RELAY_LINUX_TEST_DIR}/paramodel/parse_commmand_test.cpp
  ${RELAY_LINUX_TEST_DIR}/paramodel/parse_bounds_test.cpp
  ${RELAY_LINUX_TEST_DIR}/paramodel/para_tables_test.cpp
  $<TARGET_OBJECTS:paramodel>)
target_include_directories(win_paramodel_portable_tests PRIVATE $<TARGET_PROPERTY:paramodel,INTERFACE_INCLUDE_DIRECTORIES>)
# The model's objects are compiled in: the program is part of the library, not a user of a DLL.
target_compile_definitions(win_paramodel_portable_tests PRIVATE RELAY_BUILDING_LIBRARY)
target_link_libraries(win_paramodel_portable_tests PRIVATE GTest::gtest_main)
relay_windows_tests(win_paramodel_portable_tests)

# The demo's logic: arguments, resource routes, serial port names, the driver's texts.
# Left out: binder_test, driver_test and program_test load the test libraries by their Linux
# names or start the Linux programs; serial_relay_test_linux drives a pseudo terminal.
add_executable(win_demo_portable_tests ${RELAY_LINUX_TEST_DIR}/demo/logic_test.cpp)
target_link_libraries(win_demo_portable_tests PRIVATE neldemo serialrelay_name GTest::gtest_main)
relay_windows_tests(win_demo_portable_tests)

# The simulated instrument: SCPI engine, instrument model, the LAN front end's sessions and
# options, its register channel.
# Left out: lan_instrument_end_to_end_test_linux starts the Linux simulator program.
add_executable(win_sim_portable_tests
  ${RELAY_LINUX_TEST_DIR}/sim/scpi_engine_test.cpp
  ${RELAY_LINUX_TEST_DIR}/sim/instrument_model_test.cpp
  ${RELAY_LINUX_TEST_DIR}/sim/lan_session_test.cpp
  ${RELAY_LINUX_TEST_DIR}/sim/recorder_test.cpp
  ${RELAY_LINUX_TEST_DIR}/sim/scpi_engine_robustness_test.cpp
  ${RELAY_LINUX_TEST_DIR}/lan_fast/sim_register_channel_test.cpp)
target_link_libraries(win_sim_portable_tests PRIVATE simlan GTest::gtest_main)
relay_windows_tests(win_sim_portable_tests)

# The simulated PCIe instrument's side: FIFO blocks, message lines, its texts and configuration.
# Left out: the *_linux tests of tests/sim_pcie run the driver taken over from the C library.
add_executable(win_sim_pcie_portable_tests ${RELAY_LINUX_TEST_DIR}/sim_pcie/instrument_side_test.cpp)
target_compile_definitions(win_sim_pcie_portable_tests PRIVATE SIMPCIE_README="${PROJECT_SOURCE_DIR}/sim/pcie/README.md")
target_link_libraries(win_sim_pcie_portable_tests PRIVATE simpcielogic GTest::gtest_main)
relay_windows_tests(win_sim_pcie_portable_tests)

# A program of the PCIe library's portable units: the test sources and the library sources they
# test, compiled in (the program is part of the library, not a user of its DLL).
function(relay_windows_pcie_unit_tests target)
  add_executable(${target} ${ARGN})
  target_include_directories(${target} PRIVATE ${RELAY_PORTABLE_PCIE_DIR} ${PROJECT_SOURCE_DIR}/include
                                               ${PROJECT_SOURCE_DIR}/paramodel ${PROJECT_SOURCE_DIR}/sim)
  target_compile_definitions(${target} PRIVATE RELAY_BUILDING_LIBRARY)
  target_link_libraries(${target} PRIVATE GTest::gtest_main)
  relay_windows_tests(${target})
endfunction()

# The PCIe device transport's FIFO layout, host command texts and the driver interface's layout.
# Left out: the device's own tests need the simulated driver (win_pcie_device_tests covers the
# device on Windows).
relay_windows_pcie_unit_tests(win_pcie_device_portable_tests
  ${RELAY_LINUX_TEST_DIR}/pcie_device/fifo_layout_test.cpp
  ${RELAY_LINUX_TEST_DIR}/pcie_device/host_command_protocol_test.cpp
  ${RELAY_LINUX_TEST_DIR}/pcie_device/driver_abi_test.cpp
  ${RELAY_PORTABLE_PCIE_DIR}/FifoLayout.cpp
  ${RELAY_PORTABLE_PCIE_DIR}/HostCommandProtocol.cpp)

# The driver interface's texts: identification replies, attention bits, scan replies.
# Left out: driver_interface_test and neighbor_scan_test run on the simulated driver.
relay_windows_pcie_unit_tests(win_pcie_ifc_portable_tests
  ${RELAY_LINUX_TEST_DIR}/pcie_ifc/identification_reply_test.cpp
  ${RELAY_LINUX_TEST_DIR}/pcie_ifc/scan_text_test.cpp
  ${RELAY_PORTABLE_PCIE_DIR}/IdentificationReply.cpp
  ${RELAY_PORTABLE_PCIE_DIR}/ScanText.cpp)

# The PCIe resource grammar and the client over a device in memory.
# Left out: session_test needs the simulated driver, two_libraries_test_linux and
# demo_on_pcie_test load the Linux libraries or start the demo with the driver preloaded.
relay_windows_pcie_unit_tests(win_pcie_session_portable_tests
  ${RELAY_LINUX_TEST_DIR}/pcie_session/pcie_resource_test.cpp
  ${RELAY_LINUX_TEST_DIR}/pcie_session/pcie_client_test.cpp
  ${RELAY_PORTABLE_PCIE_DIR}/PCIeResource.cpp
  ${RELAY_PORTABLE_PCIE_DIR}/PCIeClient.cpp
  $<TARGET_OBJECTS:paramodel>)

# The LAN library's host addresses (its other portable sources are in win_socketrelay_unit_tests).
# Left out: session_test, client_test and receive_bounds_test start the Linux simulator.
add_executable(win_socketrelay_portable_tests ${RELAY_LINUX_TEST_DIR}/socketrelay/host_address_test.cpp)
target_link_libraries(win_socketrelay_portable_tests PRIVATE socketrelay_internal GTest::gtest_main)
relay_windows_tests(win_socketrelay_portable_tests)

# The exports that need no instrument, through SocketRelay.dll.
add_executable(win_socketrelay_exports_portable_tests ${RELAY_LINUX_TEST_DIR}/socketrelay/exports_test.cpp)
target_include_directories(win_socketrelay_exports_portable_tests PRIVATE ${RELAY_LINUX_TEST_DIR}/support)
target_link_libraries(win_socketrelay_exports_portable_tests PRIVATE socketrelay GTest::gtest_main)
relay_windows_tests(win_socketrelay_exports_portable_tests)

# The fast settings and the discovery texts.
# Left out: the other lan_fast tests run across network namespaces or inject frames on a link.
add_executable(win_lan_fast_portable_tests
  ${RELAY_LINUX_TEST_DIR}/lan_fast/fast_settings_test.cpp
  ${RELAY_LINUX_TEST_DIR}/lan_fast/discovery_text_test.cpp
  $<TARGET_OBJECTS:paramodel>)
target_include_directories(win_lan_fast_portable_tests PRIVATE $<TARGET_PROPERTY:paramodel,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(win_lan_fast_portable_tests PRIVATE socketrelay_internal GTest::gtest_main)
relay_windows_tests(win_lan_fast_portable_tests)

# The fuzz targets' seed corpora replayed through the same sources (a path from the Linux side
# reaches the program through wine's drive for the root directory).
set(RELAY_FUZZ_DIR ${PROJECT_SOURCE_DIR}/fuzz)
set(RELAY_LAN_SOURCE_DIR ${PROJECT_SOURCE_DIR}/SocketRelay/Source)
function(relay_windows_fuzz_replay name corpus)
  add_executable(${name} ${RELAY_FUZZ_DIR}/replay_main.cpp ${ARGN})
  target_include_directories(${name} PRIVATE ${RELAY_LAN_SOURCE_DIR} ${RELAY_PORTABLE_PCIE_DIR}
                                             ${PROJECT_SOURCE_DIR}/core ${PROJECT_SOURCE_DIR}/include)
  target_compile_definitions(${name} PRIVATE RELAY_BUILDING_LIBRARY)
  add_test(NAME ${name} COMMAND ${name} ${corpus})
endfunction()
foreach(entry "raw_reply:RawFrame.cpp,DiscoveryText.cpp" "identification:Identification.cpp,DiscoveryText.cpp"
              "tcp_receive:TcpReceive.cpp")
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 target)
  list(GET parts 1 sources)
  string(REPLACE "," ";" sources "${sources}")
  list(TRANSFORM sources PREPEND ${RELAY_LAN_SOURCE_DIR}/)
  if(target STREQUAL "tcp_receive")
    list(APPEND sources ${RELAY_FUZZ_DIR}/lan/fake_socket.cpp)  # the scripted peer in place of Winsock
  endif()
  relay_windows_fuzz_replay(win_fuzz_lan_${target}_replay ${RELAY_FUZZ_DIR}/lan/corpus/${target}
                            ${RELAY_FUZZ_DIR}/lan/fuzz_${target}.cpp ${sources})
endforeach()
relay_windows_fuzz_replay(win_fuzz_lan_formatted_io_replay ${RELAY_FUZZ_DIR}/lan/corpus/formatted_io
                          ${RELAY_FUZZ_DIR}/lan/fuzz_formatted_io.cpp ${PROJECT_SOURCE_DIR}/core/FormattedIO.cpp)
relay_windows_fuzz_replay(win_fuzz_paramodel_replay ${RELAY_FUZZ_DIR}/paramodel/corpus
                          ${RELAY_FUZZ_DIR}/paramodel/FuzzParseCommmand.cpp $<TARGET_OBJECTS:paramodel>)
target_include_directories(win_fuzz_paramodel_replay PRIVATE ${PROJECT_SOURCE_DIR}/paramodel)
relay_windows_fuzz_replay(win_fuzz_pcie_replies_replay ${RELAY_FUZZ_DIR}/pcie/corpus/replies
                          ${RELAY_FUZZ_DIR}/pcie/fuzz_replies.cpp ${RELAY_PORTABLE_PCIE_DIR}/IdentificationReply.cpp
                          ${RELAY_PORTABLE_PCIE_DIR}/ScanText.cpp)
relay_windows_fuzz_replay(win_fuzz_pcie_resource_replay ${RELAY_FUZZ_DIR}/pcie_session/corpus/resources
                          ${RELAY_FUZZ_DIR}/pcie_session/fuzz_pcie_resource.cpp ${RELAY_PORTABLE_PCIE_DIR}/PCIeResource.cpp)
