# The Debian package (cpack -G DEB): the program, its desktop entry, icon,
# AppStream metainfo, manual page, copyright and changelog. Only the install
# rules of the "program" component are packaged, so a build tree with tests
# and benchmarks makes the same package as one without.

set(VELUMO_MAINTAINER
    "Velumo maintainers <maintainers@users.noreply.c-seed-18903d9c.example>")

# Debian wants the manual page and the changelog compressed with gzip -9 and
# no time stamp (-n), so that the package is reproducible.
function(velumo_gzip source name)
    set(plain ${CMAKE_CURRENT_BINARY_DIR}/package/${name})
    add_custom_command(OUTPUT ${plain}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/package
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
        COMMAND gzip -9nf ${plain}
        DEPENDS ${source}
        VERBATIM)
    set_property(GLOBAL APPEND PROPERTY VELUMO_GZIPPED ${plain}.gz)
endfunction()

velumo_gzip(${PROJECT_SOURCE_DIR}/data/velumo.1 velumo.1)
velumo_gzip(${PROJECT_SOURCE_DIR}/data/changelog changelog)
get_property(gzipped GLOBAL PROPERTY VELUMO_GZIPPED)
add_custom_target(velumo_package_docs ALL DEPENDS ${gzipped})

install(TARGETS velumo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES data/velumo.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
install(FILES data/velumo.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT program)
install(FILES data/velumo.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT program)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/package/velumo.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
install(FILES data/copyright ${CMAKE_CURRENT_BINARY_DIR}/package/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velumo COMPONENT program)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velumo)
set(CPACK_PACKAGE_VENDOR "The Velumo developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VELUMO_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "single-window media player with a playlist and snapshots")
set(CPACK_PACKAGE_DESCRIPTION
    "Velumo plays video and audio in one window, keeps its playlist across
restarts, previews files on hover, has a rotary volume dial with output
level bars, and saves what is on screen as JPEG files: full-size and
reduced snapshots, a continuous series, and a clickable chapter panel of
twenty thumbnails. One player runs per login session; opening a file from
a file manager hands it to the running player.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};program;/")
set(CPACK_DEB_COMPONENT_INSTALL OFF)

set(CPACK_DEBIAN_PACKAGE_NAME velumo)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELUMO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The platform plugin that draws through X11 is a plugin, not a linked
# library, so the shared-library scan cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Its texts are Japanese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic | fonts-noto-cjk")

include(CPack)
