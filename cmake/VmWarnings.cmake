# Compiler settings every target of the project shares.

# Processor faults inside guarded regions are turned into C++ exceptions by the
# fault handler, which throws from the signal handler: every instruction that
# can fault must be able to unwind.
add_compile_options(-fnon-call-exceptions)

add_compile_options(-Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wformat=2 -Wno-format-nonliteral)
# GCC's spelling; clang (the fuzz preset) has no such option.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wshadow=local)
endif()
# GCC 12 reports impossible overlapping or out-of-range copies inside the
# standard containers at -O3 (its bugs 105329, 105651 and kin); those checks
# are off there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
endif()
# Locks name what they guard (platform/GoThreadSafety.h) and clang checks it
# wherever it compiles: the ThreadSanitizer build is a clang build of the
# runtime library, the transport, the encryption areas and the application
# with their locks, so every file they hold is analysed as it is compiled.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-Wthread-safety)
endif()
if(VM_WERROR)
  add_compile_options(-Werror)
endif()

# mold links the large debug and sanitizer programs several times faster
# than the system's default linker, at the same result; without it the
# default links.
find_program(VM_MOLD mold)
if(VM_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# A memory image would carry keys and passwords onto the device: never ask
# for frame-pointer-less tricks that hurt the crash report's stack walk.
add_compile_options(-fno-omit-frame-pointer)

if(VM_SANITIZE)
  # The vptr check alone may go on after its report: it reads an unknown
  # type's vtable through a pipe, which a process out of descriptors cannot
  # make, so a program tested at its descriptor limit reports valid objects.
  # The test environment still stops on it (halt_on_error=1).
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize-recover=vptr)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VM_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()
# The libFuzzer programs need every library instrumented for coverage.
if(VM_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The files of a library or test program share most of their headers (the
# standard library, OpenSSL, GoogleTest, Qt, the area's own), and parsing
# those takes most of a file's compile time: compiled in batches of files (one
# translation unit each), a header is parsed once a batch instead of once a
# file. Names a file keeps to itself (an unnamed namespace, static) must then
# differ between the files of one library or program, and no file may leave a
# using-directive or a macro behind for the next. VM_UNITY_BUILD=OFF compiles
# file by file.
option(VM_UNITY_BUILD "Compile the libraries and test programs in batches of files" ON)
function(vm_batch_sources target)
  if(VM_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12)
    # GCC takes a file included into a batch for a header and warns where a
    # class derives from one of the file's own (a test's fixture).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# Every source area is one library whose include root is the repository root,
# so headers are named with their folder: "ZiVir/rtl/text/GoString.h".
function(vm_area_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  vm_batch_sources(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# One GoogleTest program per source area, registered with CTest; each test
# carries the program's name as its label, so a preset can pick an area.
# FAULT_TESTS is a GoogleTest filter naming the tests that provoke a processor
# fault: their label is the program's name followed by ".processor-fault",
# which the ThreadSanitizer run leaves out (it cannot unwind the exception the
# fault handler throws). Label filters are regular expressions, so the
# program's name alone still selects them.
function(vm_area_test name)
  cmake_parse_arguments(ARG "" "FAULT_TESTS" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  # The watchdog prints every thread's stack when a test hangs (see there).
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/TestWatchdog.cpp)
  vm_batch_sources(${name})
  # CTest starts the program once per test, and a position-independent
  # executable of this size (its sanitizer metadata above all) has the
  # loader apply a relocation to millions of pointers at each start. Linked
  # at a fixed address, a test program starts without them.
  target_link_options(${name} PRIVATE -no-pie)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    VM_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    VM_TOOLS_DIR="${PROJECT_BINARY_DIR}/tools")
  set(discovery DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES NO_PRETTY_TYPES)
  # Smart cards come from a module the tests name; without one, the
  # machine's own cards and PKCS#11 configuration would take part.
  set(environment ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    ENVIRONMENT_MODIFICATION "VM_PKCS11_MODULE=set:${PROJECT_BINARY_DIR}/no-pkcs11-module.so")
  if(ARG_FAULT_TESTS)
    gtest_discover_tests(${name} ${discovery} TEST_FILTER "-${ARG_FAULT_TESTS}"
      PROPERTIES ${environment} LABELS ${name})
    gtest_discover_tests(${name} ${discovery} TEST_FILTER "${ARG_FAULT_TESTS}"
      PROPERTIES ${environment} LABELS ${name}.processor-fault)
  else()
    gtest_discover_tests(${name} ${discovery} PROPERTIES ${environment} LABELS ${name})
  endif()
endfunction()
