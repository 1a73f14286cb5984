# What an install puts where (GNU directory names), and the files that let C and CMake
# programs build against the installed libraries: one .pc file per library and the
# RfRelay CMake package with an imported target per library.
include(CMakePackageConfigHelpers)

# Public headers live in one folder; the .pc files and the CMake targets put both it and
# its parent on the include path, so "socketrelay.h" and <rfrelay/socketrelay.h> both work.
set(RELAY_HEADER_SUBDIR rfrelay)

# The libraries a program links; the demo and other programs also open them by their
# plain names, so the unversioned link is installed with the runtime files.
set(RELAY_INSTALLED_LIBRARIES)
foreach(library socketrelay pcierelay serialrelay)
  if(TARGET ${library})
    list(APPEND RELAY_INSTALLED_LIBRARIES ${library})
  endif()
endforeach()
set_target_properties(${RELAY_INSTALLED_LIBRARIES} PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
install(TARGETS ${RELAY_INSTALLED_LIBRARIES}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT runtime)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${RELAY_HEADER_SUBDIR}
  COMPONENT dev
  FILES_MATCHING PATTERN "*.h")

# The demo finds the libraries beside its bin directory; a library directory other than
# lib (a multiarch one, say) is added to its search path.
file(RELATIVE_PATH relay_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
if(TARGET NelDriverDemo AND NOT relay_bin_to_lib STREQUAL "../lib")
  set_property(TARGET NelDriverDemo APPEND PROPERTY INSTALL_RPATH "$ORIGIN/${relay_bin_to_lib}")
endif()

# Tools: the simulators, their documentation and the capture dissector.
set(RELAY_TOOLS_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/rfrelay-tools)
if(TARGET sim_lan_instrument)
  install(TARGETS sim_lan_instrument RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  install(FILES ${PROJECT_SOURCE_DIR}/sim/README.md DESTINATION ${RELAY_TOOLS_DOCDIR}/sim COMPONENT tools)
endif()
if(TARGET simpciedriver)
  install(TARGETS simpciedriver LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT tools)
  install(FILES ${PROJECT_SOURCE_DIR}/sim/pcie/README.md DESTINATION ${RELAY_TOOLS_DOCDIR}/sim/pcie COMPONENT tools)
endif()
set(RELAY_DISSECTOR_DIR ${CMAKE_INSTALL_DATAROOTDIR}/rfrelay/wireshark)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/wireshark/rfrelay_frames.lua
  DESTINATION ${RELAY_DISSECTOR_DIR} COMPONENT tools)

# pkg-config: the prefix is taken from where the .pc file lies, so an install moved or
# made with --prefix stays usable.
file(RELATIVE_PATH relay_pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" relay_pc_to_prefix "${relay_pc_to_prefix}")
set(RELAY_PC_socketrelay_DESCRIPTION "SCPI and fast register settings for the RF sources over the LAN")
set(RELAY_PC_pcierelay_DESCRIPTION "SCPI and fast register settings for the RF sources on the PCIe bus")
set(RELAY_PC_serialrelay_DESCRIPTION "Modem lines of a serial port as markers")
foreach(library ${RELAY_INSTALLED_LIBRARIES})
  set(RELAY_PC_NAME ${library})
  set(RELAY_PC_DESCRIPTION ${RELAY_PC_${library}_DESCRIPTION})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/library.pc.in ${PROJECT_BINARY_DIR}/packaging/${library}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${library}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endforeach()

# CMake: find_package(RfRelay [1.0] [COMPONENTS socketrelay ...]) gives RfRelay::<library>.
set(RELAY_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/RfRelay)
configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/RfRelayConfig.cmake.in
  ${PROJECT_BINARY_DIR}/packaging/RfRelayConfig.cmake
  INSTALL_DESTINATION ${RELAY_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/RfRelayConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/packaging/RfRelayConfig.cmake
              ${PROJECT_BINARY_DIR}/packaging/RfRelayConfigVersion.cmake
  DESTINATION ${RELAY_CMAKE_DIR} COMPONENT dev)
