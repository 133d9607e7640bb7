# The installed program (GNUInstallDirs): the programs, the shipped resources in
# share/plindar, desktop entry, icons, metainfo, man pages, bash completion and
# package documents; and the Debian package CPack makes of them.
set(PLINDAR_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(PLINDAR_GENERATED_DIR ${CMAKE_BINARY_DIR}/packaging)
set(PLINDAR_MAINTAINER_MAIL maintainers@plindar.org)
set(PLINDAR_PACKAGE_PREFIX /usr)
set(PLINDAR_PACKAGE_BINDIR ${PLINDAR_PACKAGE_PREFIX}/${CMAKE_INSTALL_BINDIR})

set(plindar_programs plindar-cli plindar-devsim)
if(PLINDAR_BUILD_GUI)
    list(PREPEND plindar_programs plindar)
endif()
install(TARGETS ${plindar_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${PLINDAR_INSTALL_DATADIR}
        PATTERN "*.md" EXCLUDE)
install(FILES ${PLINDAR_PACKAGING_DIR}/plindar-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME plindar-cli)
# The Wireshark dissector of the devices' protocol, where Debian's Wireshark loads
# global Lua plugins: its multiarch library folder (wireshark-common's
# /usr/lib/<triplet>/wireshark/plugins), whatever libdir this build was given.
if(CMAKE_LIBRARY_ARCHITECTURE)
    set(PLINDAR_WIRESHARK_LUA_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/wireshark/plugins)
else()
    set(PLINDAR_WIRESHARK_LUA_DIR ${CMAKE_INSTALL_LIBDIR}/wireshark/plugins)
endif()
install(FILES ${PLINDAR_PACKAGING_DIR}/wireshark/plindar.lua
        DESTINATION ${PLINDAR_WIRESHARK_LUA_DIR})

# Debian wants its documents compressed reproducibly (gzip -9n).
configure_file(${PLINDAR_PACKAGING_DIR}/changelog.in ${PLINDAR_GENERATED_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${PLINDAR_GENERATED_DIR}/changelog.gz
    COMMAND gzip -9nkf ${PLINDAR_GENERATED_DIR}/changelog
    DEPENDS ${PLINDAR_PACKAGING_DIR}/changelog.in
    COMMENT "Compressing the package changelog")
set(plindar_package_files ${PLINDAR_GENERATED_DIR}/changelog.gz)
install(FILES ${PLINDAR_GENERATED_DIR}/changelog.gz ${PLINDAR_PACKAGING_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Man pages in section 1, from each program's --help and --version.
find_program(HELP2MAN help2man)
set(plindar_man_names
    "plindar=window for provisioning a batch of network devices"
    "plindar-cli=provision a batch of network devices from the command line"
    "plindar-devsim=play virtual network devices on a network interface")
if(HELP2MAN)
    foreach(entry IN LISTS plindar_man_names)
        string(REGEX MATCH "^[^=]+" program "${entry}")
        string(REGEX REPLACE "^[^=]+=" "" summary "${entry}")
        if(NOT TARGET ${program})
            continue()
        endif()
        set(page ${PLINDAR_GENERATED_DIR}/man/${program}.1)
        add_custom_command(OUTPUT ${page}.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${PLINDAR_GENERATED_DIR}/man
            COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                    ${HELP2MAN} --no-info --section=1 --name=${summary} --output=${page}
                    $<TARGET_FILE:${program}>
            COMMAND gzip -9nf ${page}
            DEPENDS ${program}
            COMMENT "Writing the man page of ${program}"
            VERBATIM)
        list(APPEND plindar_package_files ${page}.gz)
        install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endforeach()
else()
    message(STATUS "help2man not found: no man pages are built or installed")
endif()

if(PLINDAR_BUILD_GUI)
    configure_file(${PLINDAR_PACKAGING_DIR}/plindar.desktop.in
                   ${PLINDAR_GENERATED_DIR}/${PLINDAR_APP_ID}.desktop @ONLY)
    configure_file(${PLINDAR_PACKAGING_DIR}/plindar.metainfo.xml.in
                   ${PLINDAR_GENERATED_DIR}/${PLINDAR_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${PLINDAR_GENERATED_DIR}/${PLINDAR_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${PLINDAR_GENERATED_DIR}/${PLINDAR_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

    # The icon is drawn by the skin generator, like every other image of ours.
    set(icon_stamp ${PLINDAR_GENERATED_DIR}/icons/hicolor/scalable/apps/${PLINDAR_APP_ID}.svg)
    add_custom_command(OUTPUT ${icon_stamp}
        COMMAND plindar-skin-generator --icons ${PLINDAR_GENERATED_DIR}/icons ${PLINDAR_APP_ID}
        DEPENDS plindar-skin-generator
        COMMENT "Drawing the application icons")
    list(APPEND plindar_package_files ${icon_stamp})
    install(DIRECTORY ${PLINDAR_GENERATED_DIR}/icons/hicolor
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()

add_custom_target(package_files ALL DEPENDS ${plindar_package_files})

# cpack -G DEB in the build folder: plindar_<version>_<arch>.deb.
configure_file(${PLINDAR_PACKAGING_DIR}/postinst.in ${PLINDAR_GENERATED_DIR}/deb/postinst
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
               GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plindar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Plindar developers")
set(CPACK_PACKAGE_CONTACT "The Plindar developers <${PLINDAR_MAINTAINER_MAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "provisions a batch of network devices over Ethernet")
# Lines under 80 columns: CPack keeps the breaks and marks the empty line.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Plindar finds the network devices that share an Ethernet segment with the"
    "computer and provisions all of them at once over the devices' own protocol"
    "on Ethernet, so they need no IP configuration: anti-theft protection, or a"
    "logo and a configuration file personalised per device from a batch"
    "spreadsheet. Every device's progress is shown, recorded and logged."
    ""
    "The package holds the window (plindar), the command line (plindar-cli) and"
    "a simulator of the devices (plindar-devsim). Members of group plindar may run"
    "the window and the command line, which capture through file capabilities"
    "instead of root.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${PLINDAR_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://plindar.org/)
# setcap; without it the install still succeeds and says capturing needs root.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcap2-bin, fonts-wqy-microhei")
# Reads the run captures (--capture) with the dissector the package installs.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wireshark | tshark")
# Added to what shlibdeps finds: Qt loads its display plugins at run time, and
# the translations of its own dialogs (file dialogs, edit menus) when the window
# is not in English.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PLINDAR_GENERATED_DIR}/deb/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
