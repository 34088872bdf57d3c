# The Debian package (CPack): programs in <prefix>/bin, the decoder library and the AVI
# writer's module in the private folder <prefix>/lib/<multiarch>/ostrel (the programs load
# them by file name through their RUNPATH
# $ORIGIN/../lib/<multiarch>/ostrel, so the installed tree can be moved as a whole), the system files
# and the example locale.ini in <prefix>/share/ostrel, the desktop entry with its icons, man
# pages, copyright and changelog. `scripts/package-deb` makes
# build/release/ostrel-decoder_<version>_amd64.deb.
if(WIN32 OR NOT TARGET ostrel OR NOT TARGET veltra OR NOT TARGET ostrel_avi)
  return()
endif()

# The multiarch folder keeps the private library out of the linker's own search folders.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(OSTREL_PRIVATE_LIB_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/ostrel)
else()
  set(OSTREL_PRIVATE_LIB_DIR lib/ostrel)
endif()
set(packaging ${PROJECT_SOURCE_DIR}/packaging/linux)
set(package_doc share/doc/ostrel-decoder)

# The library carries a soname and a version; its unversioned name, which the programs
# open, is a link beside it.
set_target_properties(veltra PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
# It uses hardly anything of the C library directly, but it runs on it: name it as needed.
target_link_options(veltra PRIVATE LINKER:--no-as-needed)
install(TARGETS veltra LIBRARY DESTINATION ${OSTREL_PRIVATE_LIB_DIR})
# The AVI writer's module, which the programs load on first use through the same RUNPATH.
install(TARGETS ostrel_avi LIBRARY DESTINATION ${OSTREL_PRIVATE_LIB_DIR})

set(installed_programs ostrel)
foreach(program ostrel-decoder ostrel_trace)
  if(TARGET ${program})
    list(APPEND installed_programs ${program})
  endif()
endforeach()
set_target_properties(${installed_programs} PROPERTIES
  INSTALL_RPATH "$ORIGIN/../${OSTREL_PRIVATE_LIB_DIR}")
list(REMOVE_ITEM installed_programs ostrel)  # app/cli installs it
install(TARGETS ${installed_programs} RUNTIME DESTINATION bin)

install(FILES ${PROJECT_SOURCE_DIR}/data/SecStopCirc.bin ${PROJECT_SOURCE_DIR}/data/SecStopLin.bin
              ${PROJECT_SOURCE_DIR}/data/mask.bmp ${PROJECT_SOURCE_DIR}/data/locale.ini.example
        DESTINATION share/ostrel)

# Desktop entry and icons.
install(FILES ${packaging}/ostrel-decoder.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/ostrel-decoder.svg
        DESTINATION share/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/ostrel-decoder-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ostrel-decoder.png)
endforeach()

# Man pages and the changelog are installed compressed, as the policy asks.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressed)
foreach(source ostrel.1 ostrel-decoder.1 ostrel-trace.1 changelog)
  set(out ${CMAKE_BINARY_DIR}/packaging/${source}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${GZIP_PROGRAM} -9n -c ${packaging}/${source} > ${out}
    DEPENDS ${packaging}/${source} VERBATIM)
  list(APPEND compressed ${out})
endforeach()
add_custom_target(ostrel_package_docs ALL DEPENDS ${compressed})
install(FILES ${CMAKE_BINARY_DIR}/packaging/ostrel.1.gz ${CMAKE_BINARY_DIR}/packaging/ostrel-decoder.1.gz
              ${CMAKE_BINARY_DIR}/packaging/ostrel-trace.1.gz
        DESTINATION share/man/man1)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${packaging}/copyright
        DESTINATION ${package_doc})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrel-decoder)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ostrel Decoder developers")
set(CPACK_PACKAGE_CONTACT "Ostrel Decoder developers <developers@ostrel-decoder.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter of miniature recorder recordings to AVI files")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Turns the raw recording file of a miniature audio-video recorder (512-byte\n\
blocks of wavelet-compressed pictures, 8-bit sound and section marks) into AVI\n\
files. It holds the command line ostrel, the desktop program ostrel-decoder,\n\
the trace viewer ostrel-trace and the wavelet decoder library.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
