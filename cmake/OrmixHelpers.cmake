# Shared CMake helpers.
#
# ormix_library(<target> [UI] [WRAPS <outside targets...>] DEPENDS <libs...>)
#   One library per source folder; every *.cpp of the folder (not of its
#   sub-folders) belongs to it, so adding a unit needs no CMake edit.
#   DEPENDS names every project library the folder's files include
#   (tools/check_includes holds the folder to it).
#   Core libraries link at most QtCore; UI libraries (ui/ folders) get Qt
#   Widgets and a precompiled header of the Qt headers they use most.
#   WRAPS: the library is the one home of an outside library that core
#   libraries must not link (libcurl, Qt Multimedia); only UI libraries and
#   the program may depend on it (ormix_check_core_links).
#
# ormix_module(<target> [DEPENDS <libs...>] LINKS <outside targets...>)
#   A module of the program ("<target>.so", a MODULE library of the folder's
#   *.cpp) that the program opens with dlopen on the first use
#   (sys::LateLibrary), so that what it LINKS (QScintilla, Qt Print Support)
#   is not loaded at the start. It is built beside the program. Its files may
#   include the headers of the DEPENDS libraries (the interface it
#   implements) but it links none of them: it shares no code and no state
#   with the program, gets what it needs as arguments and must link without
#   an undefined symbol. Only its C entries are exported.
# Under the sanitizers (build-asan/, -O1) the window libraries and their
# precompiled header are compiled at -O0, as the test programs are: window
# code spends its time in Qt, the sanitizers check it as fully, and a window
# library's unity batch compiles in a third of the time. The core libraries,
# which the fuzz targets and the protocol tests work hard, stay at -O1.
if(ORMIX_SANITIZE)
  set(ORMIX_UI_CODE_OPTIONS -O0)
endif()

# The precompiled header the UI libraries share, in a library of its own that
# links Qt Widgets only: a target reusing it must define at least the macros
# it was compiled with (clang refuses it otherwise).
function(_ormix_ui_pch)
  if(TARGET ormix_ui_pch)
    return()
  endif()
  add_library(ormix_ui_pch OBJECT "${PROJECT_SOURCE_DIR}/cmake/ui_pch.cpp")
  target_link_libraries(ormix_ui_pch PRIVATE Qt6::Widgets)
  set_target_properties(ormix_ui_pch PROPERTIES AUTOMOC OFF)
  target_precompile_headers(ormix_ui_pch PRIVATE <QtWidgets> <QString>)
  # Lets ccache hash the precompiled header when it has to preprocess
  # (no effect on a plain compile).
  target_compile_options(ormix_ui_pch PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess> ${ORMIX_UI_CODE_OPTIONS})
endfunction()

# A library or test program compiled in unity batches (ORMIX_UNITY). The
# moc and uic output stays out of the batches (CMake compiles
# mocs_compilation.cpp on its own).
function(_ormix_unity target)
  if(ORMIX_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORMIX_UNITY_BATCH})
  endif()
endfunction()

function(ormix_library target)
  cmake_parse_arguments(ARG "UI" "" "DEPENDS;WRAPS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ormix_library(${target}): unknown arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  foreach(w IN LISTS ARG_WRAPS)
    if(w MATCHES "^Qt6::(Gui|Widgets)$")
      message(FATAL_ERROR "ormix_library(${target}): ${w} belongs to UI libraries (use UI in a ui/ folder)")
    endif()
    if(NOT TARGET ${w})
      message(FATAL_ERROR "ormix_library(${target}): WRAPS ${w} is not a known target (find_package it first)")
    endif()
  endforeach()
  foreach(d IN LISTS ARG_DEPENDS)
    if(NOT TARGET ${d})
      message(FATAL_ERROR "ormix_library(${target}): DEPENDS ${d} is not a library defined before it")
    endif()
  endforeach()
  if(ARG_UI)
    set(_qt Qt6::Widgets)
  else()
    set(_qt Qt6::Core)
  endif()
  set_property(GLOBAL APPEND PROPERTY ORMIX_LIBRARIES ${target})
  if(ARG_UI)
    set_property(GLOBAL APPEND PROPERTY ORMIX_UI_LIBRARIES ${target})
  endif()
  if(ARG_WRAPS)
    set_property(GLOBAL APPEND PROPERTY ORMIX_WRAPPED ${ARG_WRAPS})
    set_property(GLOBAL APPEND PROPERTY ORMIX_WRAPPERS ${target})
  endif()
  file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  file(GLOB _headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT _sources)
    # A folder whose units are still headers only.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS} ${ARG_WRAPS} ${_qt} Threads::Threads)
    return()
  endif()
  add_library(${target} ${ORMIX_LIBRARY_KIND} ${_sources} ${_headers})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} ${ARG_WRAPS} ${_qt} Threads::Threads)
  _ormix_unity(${target})
  if(ORMIX_FUZZ AND NOT ARG_UI)
    # Coverage for the fuzz targets, which link the core libraries only.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  if(ARG_UI)
    # Window classes declare Q_OBJECT: moc and Designer files for these only.
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    # One precompiled header of Qt Widgets for all UI libraries (compiling
    # it takes longer than most units).
    _ormix_ui_pch()
    target_precompile_headers(${target} REUSE_FROM ormix_ui_pch)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess> ${ORMIX_UI_CODE_OPTIONS})
    # Windows laid out in Qt Designer files beside their classes: uic makes
    # ui_<file>.h, which only the window's own .cpp includes.
    file(GLOB _forms CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.ui")
    if(_forms)
      target_sources(${target} PRIVATE ${_forms})
      set_target_properties(${target} PROPERTIES AUTOUIC ON)
    endif()
  endif()
endfunction()

# Everything a target links, followed through other targets.
function(_ormix_link_closure target out)
  set(_seen "")
  set(_todo ${target})
  while(_todo)
    list(POP_FRONT _todo _t)
    if(NOT TARGET ${_t} OR _t IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_t})
    get_target_property(_aliased ${_t} ALIASED_TARGET)
    if(_aliased)
      list(APPEND _todo ${_aliased})
    endif()
    get_target_property(_links ${_t} INTERFACE_LINK_LIBRARIES)
    if(_links)
      foreach(l IN LISTS _links)
        # $<LINK_ONLY:x> and similar wrappers around a target name
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
        if(TARGET ${l})
          list(APPEND _todo ${l})
        endif()
      endforeach()
    endif()
  endwhile()
  list(REMOVE_ITEM _seen ${target})
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

# Stops the configuration when a core library (not UI, not a WRAPS library)
# links Qt Gui, Qt Widgets or an outside library that a WRAPS library holds,
# through any of its dependencies. Called once all libraries are defined.
function(ormix_module target)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LINKS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ormix_module(${target}): unknown arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  foreach(d IN LISTS ARG_DEPENDS)
    if(NOT TARGET ${d})
      message(FATAL_ERROR "ormix_module(${target}): DEPENDS ${d} is not a library defined before it")
    endif()
  endforeach()
  file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_library(${target} MODULE ${_sources})
  set_target_properties(${target} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/src/app"
                                             CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${target} PRIVATE ${ARG_LINKS} Qt6::Widgets)
  # The sanitizers' run-time is linked into the programs only.
  if(NOT ORMIX_SANITIZE AND NOT ORMIX_FUZZ)
    target_link_options(${target} PRIVATE LINKER:--no-undefined)
  endif()
  set_property(GLOBAL APPEND PROPERTY ORMIX_MODULES ${target})
endfunction()

function(ormix_check_core_links)
  get_property(_libs GLOBAL PROPERTY ORMIX_LIBRARIES)
  get_property(_ui GLOBAL PROPERTY ORMIX_UI_LIBRARIES)
  get_property(_wrappers GLOBAL PROPERTY ORMIX_WRAPPERS)
  get_property(_wrapped GLOBAL PROPERTY ORMIX_WRAPPED)
  # Libraries first, so the message names the dependency that brings it.
  set(_forbidden ${_ui} ${_wrappers} ${_wrapped} Qt6::Gui Qt6::Widgets)
  foreach(lib IN LISTS _libs)
    if(lib IN_LIST _ui OR lib IN_LIST _wrappers)
      continue()
    endif()
    _ormix_link_closure(${lib} _closure)
    foreach(f IN LISTS _forbidden)
      if(f IN_LIST _closure)
        message(FATAL_ERROR "core library ${lib} links ${f}; core libraries link at most QtCore "
                            "and other core libraries")
      endif()
    endforeach()
  endforeach()
endfunction()

# ormix_tests(<folder-name> LIBS <libs...>)
#   The *_test.cpp files of the folder form test programs by their label:
#     foo_test.cpp          unit   (fast, no devices)
#     foo_device_test.cpp   device (pseudo-terminals, loopback sockets, simulators)
#     foo_gui_test.cpp      gui    (Qt widgets, offscreen)
#     foo_slow_test.cpp     slow   (started first: see COST below)
#   One program per label keeps link time low.
function(ormix_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ormix_tests(${name}): unknown arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  file(GLOB _all CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  set(_device "")
  set(_gui "")
  set(_slow "")
  set(_unit "")
  foreach(f IN LISTS _all)
    if(f MATCHES "_device_test\\.cpp$")
      list(APPEND _device ${f})
    elseif(f MATCHES "_gui_test\\.cpp$")
      list(APPEND _gui ${f})
    elseif(f MATCHES "_slow_test\\.cpp$")
      list(APPEND _slow ${f})
    else()
      list(APPEND _unit ${f})
    endif()
  endforeach()
  foreach(label unit device gui slow)
    if(NOT _${label})
      continue()
    endif()
    set(_exe ${name}_${label}_tests)
    add_executable(${_exe} ${_${label}})
    if(label STREQUAL "unit" OR label STREQUAL "gui")
      set_property(GLOBAL APPEND PROPERTY ORMIX_UNIT_AND_GUI_TESTS ${_exe})
    endif()
    target_link_libraries(${_exe} PRIVATE ${ARG_LIBS} ormix_test_support GTest::gtest GTest::gmock)
    target_precompile_headers(${_exe} REUSE_FROM ormix_test_support)
    _ormix_unity(${_exe})
    # ORMIX_TEST_CODE_OPTIONS: set in tests/CMakeLists.txt (-O0 under the
    # sanitizers); the same as ormix_test_support's, whose header is reused.
    target_compile_options(${_exe} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess> ${ORMIX_TEST_CODE_OPTIONS})
    # ctest -j starts the tests of highest COST first (in a fresh build
    # folder, which has no timings of earlier runs): the slow ones, which
    # wait by design, then the device and GUI tests, so that the many short
    # unit tests fill the gaps at the end. Device and GUI tests cost the
    # same, so they start in the order they are defined, folder by folder:
    # the device tests, which mostly wait on time-outs and peers, run beside
    # the GUI tests, which keep the processors busy.
    # The time-out is a hang guard: each wait of a test is bounded by the
    # hung-test bound (120 s, tests/support/event_pump.h) already, and a
    # window or device test of several waits (a menu walk, a write-guard
    # row) takes longer than one such bound when many run at once on a
    # loaded machine, without hanging.
    if(label STREQUAL "gui")
      set(_timeout 600)
      set(_cost 10)
    elseif(label STREQUAL "slow")
      set(_timeout 600)
      set(_cost 1000)
    elseif(label STREQUAL "device")
      set(_timeout 600)
      set(_cost 10)
    else()
      set(_timeout 60)
      set(_cost 1)
    endif()
    if(ORMIX_TEST_SHARDS AND NOT label STREQUAL "slow")
      # One shard per source file of device and GUI tests (they wait on
      # time-outs, so more of them run side by side), one per three files of
      # unit tests. Failures name their tests in the shard's output.
      list(LENGTH _${label} _files)
      if(label STREQUAL "unit")
        math(EXPR _shards "(${_files} + 2) / 3")
        set(_timeout 300)
      else()
        set(_shards ${_files})
        set(_timeout 900)
      endif()
      math(EXPR _last "${_shards} - 1")
      foreach(_i RANGE ${_last})
        add_test(NAME ${_exe}.${_i} COMMAND ${_exe} --gtest_brief=1)
        set_tests_properties(${_exe}.${_i} PROPERTIES LABELS ${label} TIMEOUT ${_timeout} COST ${_cost}
          ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${_shards};GTEST_SHARD_INDEX=${_i}")
      endforeach()
    else()
      gtest_discover_tests(${_exe}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${label} TIMEOUT ${_timeout} COST ${_cost}
                   ENVIRONMENT QT_QPA_PLATFORM=offscreen)
    endif()
  endforeach()
endfunction()

# A program of many entries, each a source that defines one function under a
# common name (a fuzz target's LLVMFuzzerTestOneInput, a simulator's main):
# ormix_entry_program(<program> <macro> <entry prefix> <name suffix> SOURCES
# ...). Each source is compiled with <macro> defined to <entry prefix><name>,
# <name> its file name without <name suffix>; with ORMIX_UNITY in unity
# batches of our own (ORMIX_UNITY_BATCH sources, the definition around each;
# file-local names unique among the sources). The program's table of entries
# comes from <program>_entries.cpp.in beside the CMakeLists.txt, given
# @ORMIX_ENTRY_DECLARATIONS@ (one "ENTRY(<entry prefix><name>)" line a
# source, the macro ENTRY to be defined by the template) and
# @ORMIX_ENTRY_TABLE@ (one {"<name>", &<entry prefix><name>}, line a source).
# <program>/<name> is a link to the program, made by the custom target
# <program>_links; ORMIX_ENTRY_NAMES is set to the names in the caller.
function(ormix_entry_program program macro prefix suffix)
  cmake_parse_arguments(PARSE_ARGV 4 E "" "" "SOURCES")
  set(units "")
  set(batch "")
  set(in_batch 0)
  set(names "")
  set(links "")
  set(ORMIX_ENTRY_DECLARATIONS "")
  set(ORMIX_ENTRY_TABLE "")
  list(LENGTH E_SOURCES left)
  foreach(src IN LISTS E_SOURCES)
    get_filename_component(n ${src} NAME_WE)
    if(suffix)
      string(REGEX REPLACE "${suffix}$" "" n ${n})
    endif()
    list(APPEND names ${n})
    string(APPEND ORMIX_ENTRY_DECLARATIONS "ENTRY(${prefix}${n})\n")
    string(APPEND ORMIX_ENTRY_TABLE "    {\"${n}\", &${prefix}${n}},\n")
    math(EXPR left "${left} - 1")
    if(ORMIX_UNITY)
      string(APPEND batch "#define ${macro} ${prefix}${n}\n#include \"${src}\"\n#undef ${macro}\n")
      math(EXPR in_batch "${in_batch} + 1")
      if(in_batch EQUAL ORMIX_UNITY_BATCH OR left EQUAL 0)
        list(LENGTH units k)
        set(unit "${CMAKE_CURRENT_BINARY_DIR}/${program}_unity_${k}.cpp")
        file(CONFIGURE OUTPUT "${unit}" CONTENT "${batch}" @ONLY)
        list(APPEND units "${unit}")
        set(batch "")
        set(in_batch 0)
      endif()
    else()
      set_source_files_properties(${src} PROPERTIES COMPILE_DEFINITIONS "${macro}=${prefix}${n}")
      list(APPEND units ${src})
    endif()
    add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${n}"
      COMMAND ${CMAKE_COMMAND} -E create_symlink ${program} "${CMAKE_CURRENT_BINARY_DIR}/${n}"
      DEPENDS ${program} VERBATIM)
    list(APPEND links "${CMAKE_CURRENT_BINARY_DIR}/${n}")
  endforeach()
  configure_file(${program}_entries.cpp.in "${CMAKE_CURRENT_BINARY_DIR}/${program}_entries.cpp" @ONLY)
  add_executable(${program} ${units} "${CMAKE_CURRENT_BINARY_DIR}/${program}_entries.cpp")
  add_custom_target(${program}_links DEPENDS ${links})
  set(ORMIX_ENTRY_NAMES ${names} PARENT_SCOPE)
endfunction()
