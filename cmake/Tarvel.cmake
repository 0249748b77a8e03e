# Helpers every folder's CMakeLists.txt uses, so warnings, include roots and test registration stay alike. With
# BUILD_TESTING off the test programs and their helpers are not declared at all.

include(GoogleTest)

# Warnings as errors for our own code only; third-party headers come in as SYSTEM includes.
function(tarvel_target_defaults target)
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
        return()
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow
        -Wno-missing-field-initializers) # designated initialisers leave the rest defaulted on purpose
    if(TARVEL_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    # GCC 12 at -O3 reports overlapping copies inside std::string's own concatenation (a false positive it fixed in 13),
    # and reads of a std::optional<std::string> or a variant's string member as maybe uninitialised where they are not
    # (a plain Release build stopped on it in a test's fake): still shown, no longer an error.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>
            $<$<NOT:$<CONFIG:Debug>>:-Wno-error=maybe-uninitialized>)
    endif()
endfunction()

# tarvel_library(name [NOT_INSTALLED] SOURCES a.cpp b.cpp LIBS dep1 dep2): one library per folder, static unless
# TARVEL_SHARED_LIBRARIES. Test helpers stay static whatever the setting: they carry GoogleTest, whose registry must
# exist once, in the test program. NOT_INSTALLED: no installed program links it.
function(tarvel_library name)
    cmake_parse_arguments(ARG "NOT_INSTALLED" "" "SOURCES;LIBS" ${ARGN})
    if(NOT BUILD_TESTING AND name MATCHES "_test(support|main)$")
        return()
    endif()
    if(TARVEL_SHARED_LIBRARIES AND NOT name MATCHES "_test(support|main)$")
        add_library(${name} SHARED ${ARG_SOURCES})
        # Private to the program: its own folder below the library folder, found through the programs' RPATH.
        if(NOT ARG_NOT_INSTALLED)
            install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/tarvel NAMELINK_SKIP)
        endif()
    else()
        add_library(${name} STATIC ${ARG_SOURCES})
    endif()
    tarvel_target_defaults(${name})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    if(TARVEL_UNITY_LIBRARIES)
        # Batches of eight, as the test programs: each file's headers and the templates they share are compiled once
        # a batch. GCC takes a batched .cpp for a header, so a class there with a member of a file-local type would
        # be reported as one that every including file sees differently; here no other file includes it.
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
endfunction()

# tarvel_install_program(target DESTINATION dir): installs an executable below the prefix; with shared libraries it
# finds them relative to itself, so a DESTDIR or unpacked tree runs where it lies.
function(tarvel_install_program target)
    cmake_parse_arguments(ARG "" "DESTINATION" "" ${ARGN})
    if(TARVEL_SHARED_LIBRARIES)
        file(RELATIVE_PATH libraries "/${ARG_DESTINATION}" "/${CMAKE_INSTALL_LIBDIR}/tarvel")
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${libraries}")
    endif()
    install(TARGETS ${target} RUNTIME DESTINATION ${ARG_DESTINATION})
endfunction()

# tarvel_test_support(name HEADERS a.h LIBS dep): the helpers a folder's tests share with the tests of the folders
# above it (store/testsupport/ ...), header-only, so a test program links the ones it uses.
function(tarvel_test_support name)
    cmake_parse_arguments(ARG "" "" "HEADERS;LIBS" ${ARGN})
    if(NOT BUILD_TESTING)
        return()
    endif()
    add_library(${name} INTERFACE ${ARG_HEADERS})
    tarvel_target_defaults(${name})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS} tarvel_testsupport)
endfunction()

# tarvel_tests(name LABEL store SOURCES a.cpp LIBS store): the folder's test program, each test its own ctest entry
# so that ctest -j spreads them over the cores; ctest -L <label> runs one subsystem. RESOURCE_LOCK display keeps
# tests that show windows from running beside each other: they share one X server, its focus and its pointer.
# EXECUTOR dbus-run-session runs each test (and the listing) under a command of its own, here a private session bus.
# LOCK_SLOTS n splits RESOURCE_LOCK into n locks the tests take in turn, so that at most n of them run at once. COST
# orders ctest's start: the highest first, so a long chain of locked tests does not begin at the end of the run.
function(tarvel_tests name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT;RESOURCE_LOCK;LOCK_SLOTS;COST;EXECUTOR" "SOURCES;LIBS" ${ARGN})
    if(NOT BUILD_TESTING)
        return()
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set(ARG_RESOURCE_LOCK_PROPERTY)
    if(ARG_RESOURCE_LOCK AND NOT ARG_LOCK_SLOTS)
        set(ARG_RESOURCE_LOCK_PROPERTY RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
    set(ARG_COST_PROPERTY)
    if(ARG_COST)
        set(ARG_COST_PROPERTY COST ${ARG_COST})
    endif()
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_EXECUTOR)
        set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_EXECUTOR}")
    endif()
    tarvel_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} tarvel_testmain tarvel_testsupport GTest::gmock GTest::gtest)
    if(TARVEL_UNITY_TESTS)
        # Eight files a batch: most of the saving of one batch per program, while a change rebuilds a few files.
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
    # The listing takes a second or two, but a freshly linked program's first start on a machine busy linking and
    # writing other programs has been seen to stall past a minute, which failed the build.
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 300
        PROPERTIES TIMEOUT ${ARG_TIMEOUT}
                   ${ARG_RESOURCE_LOCK_PROPERTY}
                   ${ARG_COST_PROPERTY}
                   ENVIRONMENT "TARVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}") # one variable only: the discovery splits lists
    # Each test is labelled with its subsystem and its folder (ctest -L preferences runs every test below
    # preferences/). The discovery splits a list of labels too, so they are set by a file that ctest reads after the
    # discovered tests, from the list of names the discovery leaves.
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    set(labels "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${labels}" "foreach(test IN LISTS ${name}_TESTS)\n"
                           "    set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${ARG_LABEL};${folder}\")\n"
                           "endforeach()\n")
    # The slots go round in the order of the listing, so that the tests of one suite, often alike in length, spread.
    if(ARG_LOCK_SLOTS)
        file(APPEND "${labels}" "set(${name}_slot 0)\n"
                                "foreach(test IN LISTS ${name}_TESTS)\n"
                                "    set_tests_properties(\"\${test}\" PROPERTIES\n"
                                "        RESOURCE_LOCK ${ARG_RESOURCE_LOCK}_\${${name}_slot})\n"
                                "    math(EXPR ${name}_slot \"(\${${name}_slot} + 1) % ${ARG_LOCK_SLOTS}\")\n"
                                "endforeach()\n")
    endif()
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels}")
endfunction()
