# The program's artwork and files. The build tree gets a link to this folder next to its program
# (build/share/pagelark/resources, found from build/bin as in an installed tree); the source path is
# compiled in as the last fallback. Installed under share/pagelark with the desktop entry and icons.
set(PAGELARK_RESOURCES_DIR ${CMAKE_SOURCE_DIR}/resources)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/share/pagelark)
file(CREATE_LINK ${PAGELARK_RESOURCES_DIR} ${CMAKE_BINARY_DIR}/share/pagelark/resources SYMBOLIC)
target_compile_definitions(pagelark_app PUBLIC PAGELARK_SOURCE_RESOURCES="${PAGELARK_RESOURCES_DIR}"
                                               PAGELARK_VERSION="${PROJECT_VERSION}")

include(GNUInstallDirs)
pagelark_install(DIRECTORY ${PAGELARK_RESOURCES_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/pagelark/resources
                 PATTERN tools EXCLUDE PATTERN icons EXCLUDE PATTERN "*.desktop" EXCLUDE PATTERN "*.cmake" EXCLUDE)
pagelark_install(DIRECTORY ${PAGELARK_RESOURCES_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
pagelark_install(FILES ${PAGELARK_RESOURCES_DIR}/pagelark.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The program target is made at the end of the top-level list file; the file list comes last, when
# every other rule has installed its files.
function(pagelark_install_program)
    if(TARGET pagelark)
        pagelark_install(TARGETS pagelark RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
    # The folder of the two lists.
    set_property(GLOBAL APPEND PROPERTY PAGELARK_INSTALL_DESTINATIONS ${CMAKE_INSTALL_DATADIR}/pagelark)
    install(CODE "set(PAGELARK_FILE_LIST \"${PAGELARK_FILE_LIST}\")")
    install(CODE "set(PAGELARK_FOLDER_LIST \"${PAGELARK_FOLDER_LIST}\")")
    install(SCRIPT ${CMAKE_SOURCE_DIR}/resources/WriteFileList.cmake)
    pagelark_write_install_folders()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pagelark_install_program)

# The application object opens the settings database and makes the main window, which uses the
# site list, the controls, the favicon and publishing, and checks for updates: a build with "app"
# brings these folders along. Built only as the library the other folders use, it brings none.
if("app" IN_LIST PAGELARK_SUBSYSTEMS)
    foreach(needed IN ITEMS sitedb site favicon ftp publish zip update controls mainwindow)
        if(NOT needed IN_LIST PAGELARK_SUBSYSTEMS)
            list(APPEND PAGELARK_SUBSYSTEMS ${needed})
            message(STATUS "app needs ${needed}: added to PAGELARK_SUBSYSTEMS")
        endif()
    endforeach()
    set(PAGELARK_SUBSYSTEMS "${PAGELARK_SUBSYSTEMS}" PARENT_SCOPE)
endif()
