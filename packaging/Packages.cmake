# Debian packages from the install rules (bash scripts/package.sh):
#   librfrelay1      the three libraries, with their plain .so names for programs that open them
#   librfrelay-dev   headers, pkg-config files and the CMake package
#   rfrelay-tools    NelDriverDemo, the simulators, their READMEs and the capture dissector
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rfrelay)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "RF relay developers")
set(CPACK_PACKAGE_CONTACT "RF relay developers <rfrelay@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Host-side control of the Pax, Nel and Vor RF signal sources")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL runtime dev tools)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "RF relay libraries\n libsocketrelay (LAN), libpcierelay (PCIe) and libserialrelay (serial modem lines).")
set(CPACK_COMPONENT_DEV_DESCRIPTION "RF relay libraries: development files\n Public C headers, pkg-config files and the RfRelay CMake package.")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "RF relay demo, simulators and capture dissector\n NelDriverDemo, sim_lan_instrument, the simulated PCIe driver and a Lua dissector for the raw-Ethernet register channel.")
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
# The demo opens the libraries at run time, which the shared-library scan cannot see.
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME librfrelay1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME librfrelay-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_RECOMMENDS "pkg-config")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME rfrelay-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS "tshark | wireshark")

include(CPack)
