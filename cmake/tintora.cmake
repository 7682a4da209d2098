# tintora_add_test(NAME <name> LABELS <label...> SOURCES <file...> LIBS <target...>)
# One Qt Test executable registered with ctest. Tests run headless; database tests read the
# PostgreSQL connection of the test script from TINTORA_TEST_PG (absent: SQLite only).
function(tintora_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
    target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 900)
    endif()
    # A Qt Test program that skipped for something missing (requirement.h) and failed nothing is
    # listed by ctest as not run rather than counted as passed; a failure is never hidden. The
    # labels go along, so a test with PostgreSQL rows that lacks the label pg stops at once.
    string(REPLACE ";" "," labels "${T_LABELS}")
    set_tests_properties(${T_NAME} PROPERTIES
        LABELS "${T_LABELS}"
        SKIP_REGULAR_EXPRESSION "SKIP   : [^\n]*not available: .*Totals: [0-9]+ passed, 0 failed,"
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TINTORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};TINTORA_BIN_DIR=${CMAKE_BINARY_DIR}/bin;TINTORA_TEST_LABELS=${labels}")
endfunction()

# tintora_sources(<var>): the sources of the calling folder (recursive), so adding a file needs no
# edit of the folder's CMakeLists.txt.
macro(tintora_sources var)
    file(GLOB_RECURSE ${var} CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
endmacro()
