# The installation tree (cmake --install BUILD --prefix DIR): the programs in
# bin, the libraries in lib (each with its version in its file name and
# SONAME; no development links, which setup would refuse to pack), the
# resource files, the time zones a new storage takes and the Java bridge's
# classes in share/tidewell, the install script setup runs, and a user unit
# that runs qdaemon. Programs and modules find the libraries through
# $ORIGIN/../lib, so the tree works wherever it lands.

set(TW_INSTALL_DATA share/tidewell)

install(TARGETS twserver qdaemon qschdled qadmind prpctl qdadmin setup setup_pack tw_runas tw_mailread
        RUNTIME DESTINATION bin)

set(_versioned twc517tx rox517tx tw517tx tcx517tx)
set_target_properties(${_versioned} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION})
install(TARGETS ${_versioned} LIBRARY DESTINATION lib NAMELINK_SKIP)
# Modules loaded by name from the lib folder, and the link library of the
# handheld stand-ins.
install(TARGETS isv517tx hhk517tx hhsocktx hhlink nx517tx LIBRARY DESTINATION lib)

install(DIRECTORY ${CMAKE_BINARY_DIR}/res/ DESTINATION ${TW_INSTALL_DATA}
        FILES_MATCHING PATTERN "*.res" PATTERN "defcal.txt" PATTERN "twimport.ini" PATTERN "defuser.txt")
install(FILES ${TW_ROX_JAR} DESTINATION ${TW_INSTALL_DATA})

# setup's custom action runs installs.scr from the tree's top and prpctl
# loads prpctl.scr beside itself.
install(FILES ${PROJECT_SOURCE_DIR}/setup/install/installs.scr DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/setup/install/prpctl.scr DESTINATION bin)

# The unit names the prefix given at install time, not at configure time.
install(CODE "
  set(TW_INSTALL_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/qdaemon.service.in\"
                 \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/user/qdaemon.service\" @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/user/qdaemon.service\")
")
# The desktop stand-in that hosts the client library.
install(TARGETS tidewell RUNTIME DESTINATION bin)
# The standard print templates and the notification mail's templates, in the
# template folder of the "share" folder.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/wizard/ DESTINATION share/wizard
        FILES_MATCHING PATTERN "tw*.vor" PATTERN "*.htm")
