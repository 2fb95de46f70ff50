# Helpers shared by the subsystem folders.
#
# Each folder builds its non-UI code (the *.cpp files directly in it) into the static library
# pagelark_<name>, which never links QtWidgets. Widget code lives in a "ui" sub-folder and is
# gathered into the one library pagelark_ui, since windows and controls call each other freely.

# The list an install writes of every file it put in its prefix (resources/WriteFileList.cmake), read
# by the update installer: only a folder that holds nothing else is replaced by an update.
include(GNUInstallDirs)
set(PAGELARK_FILE_LIST ${CMAKE_INSTALL_DATADIR}/pagelark/installed-files)
# Beside it, the folders the install made (they were not there before), for a removal that leaves
# a shared prefix as it found it.
set(PAGELARK_FOLDER_LIST ${CMAKE_INSTALL_DATADIR}/pagelark/installed-folders)

# The first install rule of all (this file is included before any folder is added, and a folder's
# rules run in the order they are declared): which of the folders the install will fill are there
# already. The folders are noted by pagelark_install() as the rules are declared, and written out
# when all are known (a build without the program writes none and has no folders to note).
set(PAGELARK_INSTALL_FOLDERS_FILE ${CMAKE_BINARY_DIR}/PagelarkInstallFolders.cmake)
file(REMOVE ${PAGELARK_INSTALL_FOLDERS_FILE})
install(CODE "include(\"${PAGELARK_INSTALL_FOLDERS_FILE}\" OPTIONAL)")
install(SCRIPT ${CMAKE_SOURCE_DIR}/resources/NoteInstallFolders.cmake)
set_property(GLOBAL PROPERTY PAGELARK_INSTALL_DESTINATIONS "")
set_property(GLOBAL PROPERTY PAGELARK_INSTALL_TREES "")

# pagelark_install(<arguments of install()>): install() that notes each DESTINATION, and the tree of
# each DIRECTORY, so that the install can tell the folders it makes from those that were there.
function(pagelark_install)
    install(${ARGN})
    set(sources "")
    set(mode "")
    foreach(argument IN LISTS ARGN)
        if(mode STREQUAL "DESTINATION")
            set_property(GLOBAL APPEND PROPERTY PAGELARK_INSTALL_DESTINATIONS "${argument}")
            # "dir/" fills the destination with what dir holds, "dir" puts dir itself there.
            foreach(source IN LISTS sources)
                get_filename_component(tree "${source}" ABSOLUTE)
                set(into "${argument}")
                if(NOT source MATCHES "/$")
                    get_filename_component(name "${tree}" NAME)
                    set(into "${argument}/${name}")
                endif()
                set_property(GLOBAL APPEND PROPERTY PAGELARK_INSTALL_TREES "${tree}" "${into}")
            endforeach()
            set(sources "")
            set(mode "")
        elseif(argument STREQUAL "DIRECTORY" OR argument STREQUAL "DESTINATION")
            set(mode "${argument}")
        elseif(mode STREQUAL "DIRECTORY" AND argument MATCHES "^[A-Z_]+$")
            set(mode "")
        elseif(mode STREQUAL "DIRECTORY")
            list(APPEND sources "${argument}")
        endif()
    endforeach()
endfunction()

# Writes what pagelark_install() noted for the first install rule; called once every rule is declared.
function(pagelark_write_install_folders)
    get_property(destinations GLOBAL PROPERTY PAGELARK_INSTALL_DESTINATIONS)
    get_property(trees GLOBAL PROPERTY PAGELARK_INSTALL_TREES)
    file(WRITE ${PAGELARK_INSTALL_FOLDERS_FILE}
         "set(PAGELARK_INSTALL_DESTINATIONS [==[${destinations}]==])\n"
         "set(PAGELARK_INSTALL_TREES [==[${trees}]==])\n")
endfunction()

set_property(GLOBAL PROPERTY PAGELARK_UI_SOURCES "")
set_property(GLOBAL PROPERTY PAGELARK_UI_LIBS "")

# pagelark_add_library(<name> [SUBDIRS dir...] [DEPS target...])
function(pagelark_add_library name)
    cmake_parse_arguments(ARG "" "" "SUBDIRS;DEPS" ${ARGN})
    set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(sub IN LISTS ARG_SUBDIRS)
        list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.h)
    endforeach()
    file(GLOB sources CONFIGURE_DEPENDS ${patterns})
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    add_library(pagelark_${name} STATIC ${sources})
    target_include_directories(pagelark_${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(pagelark_${name} PUBLIC ${ARG_DEPS})
    set_property(GLOBAL APPEND PROPERTY PAGELARK_UI_LIBS pagelark_${name})
endfunction()

# pagelark_add_ui_sources([SUBDIRS dir...]): adds ui/*.cpp (or the given sub-folders) to pagelark_ui.
function(pagelark_add_ui_sources)
    cmake_parse_arguments(ARG "" "" "SUBDIRS" ${ARGN})
    if(NOT ARG_SUBDIRS)
        set(ARG_SUBDIRS ui)
    endif()
    set(patterns "")
    foreach(sub IN LISTS ARG_SUBDIRS)
        list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.h)
    endforeach()
    file(GLOB sources CONFIGURE_DEPENDS ${patterns})
    set_property(GLOBAL APPEND PROPERTY PAGELARK_UI_SOURCES ${sources})
endfunction()

function(pagelark_finish_ui)
    get_property(sources GLOBAL PROPERTY PAGELARK_UI_SOURCES)
    get_property(libs GLOBAL PROPERTY PAGELARK_UI_LIBS)
    # Windows and controls call into the whole program: a partial build that does not name app has
    # no UI.
    if(NOT sources OR NOT "app" IN_LIST PAGELARK_SUBSYSTEMS)
        return()
    endif()
    add_library(pagelark_ui STATIC ${sources})
    target_include_directories(pagelark_ui PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(pagelark_ui PUBLIC ${libs} Qt6::Widgets Qt6::Gui Qt6::DBus)
    if(EXISTS ${CMAKE_SOURCE_DIR}/app/main.cpp AND "app" IN_LIST PAGELARK_SUBSYSTEMS)
        add_executable(pagelark ${CMAKE_SOURCE_DIR}/app/main.cpp)
        target_link_libraries(pagelark PRIVATE pagelark_ui)
        # Exported names let the error report's call stack name the program's own functions.
        set_target_properties(pagelark PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin ENABLE_EXPORTS ON)
    endif()
endfunction()

# pagelark_add_tests(<name> [UI] [NOT_A_TEST] [DIR <sub-folder>] [DEPS target...]): the *.cpp files of this test folder
# (or of its DIR sub-folder) into the program test_<name>, each test registered with CTest.
# With UI, the program links pagelark_ui and runs with a QApplication on the offscreen platform.
function(pagelark_add_tests name)
    # NOT_A_TEST: a program other tests run (its cases run only inside them), registered with CTest by none.
    cmake_parse_arguments(ARG "UI;NOT_A_TEST" "DIR" "DEPS" ${ARGN})
    set(dir ${CMAKE_CURRENT_SOURCE_DIR})
    if(ARG_DIR)
        set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR})
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    if(NOT sources)
        return()
    endif()
    if(ARG_UI)
        if(NOT TARGET pagelark_ui)
            return()
        endif()
        list(APPEND sources ${CMAKE_SOURCE_DIR}/tests/support/TestMainGui.cpp)
        list(APPEND ARG_DEPS pagelark_ui)
    endif()
    string(REPLACE "/" "_" exe "test_${name}")
    add_executable(${exe} ${sources})
    target_link_libraries(${exe} PRIVATE pagelark_testsupport ${ARG_DEPS} GTest::gtest GTest::gmock)
    target_compile_options(${exe} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/QtPrinters.h)
    if(ARG_NOT_A_TEST)
        return()
    endif()
    gtest_discover_tests(${exe}
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120
        DISCOVERY_TIMEOUT 60
        DISCOVERY_MODE PRE_TEST)
endfunction()
