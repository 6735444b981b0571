# Desktop integration files and the Debian package (`cpack -G DEB` in the build directory).
# The program itself is installed by backend/CMakeLists.txt.

set(QUILLBOX_APP_ID "com.kelm.quillbox.desktop")
set(QUILLBOX_PACKAGE_MAINTAINER "Quillbox maintainers <quillbox@kelm.invalid>"
    CACHE STRING "Maintainer field of the Debian package: Name <address>")

set(pkg_dir ${CMAKE_SOURCE_DIR}/packaging)
set(pkg_out ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${pkg_out})

install(FILES ${pkg_dir}/${QUILLBOX_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${pkg_dir}/${QUILLBOX_APP_ID}.metainfo.xml DESTINATION share/metainfo)
foreach(size 16 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/backend/icons/${size}x${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${QUILLBOX_APP_ID}.png)
endforeach()
install(FILES ${pkg_dir}/copyright DESTINATION share/doc/quillbox)

# Bind every symbol at load time so that the relocations can be made read-only (full RELRO).
target_link_options(quillbox PRIVATE -Wl,-z,relro,-z,now)
# The compiler's version note (.comment) has no use at run time; CPack's strip keeps it.
if(CMAKE_OBJCOPY)
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/quillbox\")")
endif()

# The manual page and the changelog go in gzip-compressed, without a timestamp in the gzip
# header (-n) so that the package is the same from one build to the next. The version has no
# Debian revision, so this is a native package, whose changelog is named changelog.gz.
find_program(QUILLBOX_GZIP gzip REQUIRED)
configure_file(${pkg_dir}/changelog.in ${pkg_out}/changelog @ONLY)
add_custom_command(OUTPUT ${pkg_out}/changelog.gz
  COMMAND ${QUILLBOX_GZIP} -9nkf ${pkg_out}/changelog
  DEPENDS ${pkg_out}/changelog VERBATIM)
add_custom_command(OUTPUT ${pkg_out}/quillbox.1.gz
  COMMAND ${QUILLBOX_GZIP} -9nc ${pkg_dir}/quillbox.1 > ${pkg_out}/quillbox.1.gz
  DEPENDS ${pkg_dir}/quillbox.1)
add_custom_target(quillbox_package_docs ALL
  DEPENDS ${pkg_out}/changelog.gz ${pkg_out}/quillbox.1.gz)
install(FILES ${pkg_out}/changelog.gz DESTINATION share/doc/quillbox)
install(FILES ${pkg_out}/quillbox.1.gz DESTINATION share/man/man1)

set(CPACK_PACKAGE_NAME quillbox)
set(CPACK_PACKAGE_VENDOR "Kelm")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Debian's synopsis may not start with the package's own name, so it cannot be the
# program's description "Quillbox desktop client"; that opens the extended text instead.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Quillbox task list")
set(CPACK_PACKAGE_CONTACT "${QUILLBOX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_PACKAGE_NAME quillbox)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLBOX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary above is the synopsis line; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${PROJECT_DESCRIPTION} shows the tasks that the Quillbox phone and watch
app keeps in the user's private iCloud database, in one small window. The
user signs in with an Apple ID in the web browser, and can copy a task's
title or delete a task. The number of tasks is shown as a badge on the
launcher icon, and Quillbox stays in the tray when its window is closed.")
# Library dependencies come from the binary. WebKitGTK already depends on
# bubblewrap and xdg-dbus-proxy for its web-process sandbox, and GTK on
# hicolor-icon-theme, so they need no line here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Browsers hand the sign-in link to xdg-open, which finds the handler of the
# link's scheme through the desktop database that desktop-file-utils keeps.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, desktop-file-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
