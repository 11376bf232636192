# The plug-in input tests once more, every source they run compiled with ThreadSanitizer: the
# runtime library, the xsys_disc pieces and the data generator. Only where the compiler has it
# and no other sanitizer is on.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS -fsanitize=thread)
set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=thread)
check_cxx_source_compiles("int main() { return 0; }" TARVIK_HAVE_TSAN)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)

if(TARVIK_HAVE_TSAN AND NOT TARVIK_SANITIZE AND NOT TARVIK_FUZZ)
  set(tsan_sources "")
  foreach(t tarvik_sort_core tarvik_xsys_record_reader tarvik_disc_frame tarvik_fera tarvik_fera_config
            tarvik_translator_frame tarvik_datagen)
    get_target_property(src ${t} SOURCES)
    get_target_property(dir ${t} SOURCE_DIR)
    list(TRANSFORM src PREPEND ${dir}/)
    list(APPEND tsan_sources ${src})
  endforeach()
  add_executable(plugin_input_tsan_test plugin_input_test.cpp ${xsys_disc_entries} ${tsan_sources})
  target_include_directories(plugin_input_tsan_test PRIVATE
    ${PROJECT_SOURCE_DIR}/runtime ${PROJECT_SOURCE_DIR}/runtime/lib ${PROJECT_SOURCE_DIR}/formats/xsys-format
    ${PROJECT_SOURCE_DIR}/handlers/xsys-disc-handler ${PROJECT_SOURCE_DIR}/tests/datagen)
  target_link_libraries(plugin_input_tsan_test PRIVATE tarvik_headers GTest::gtest_main Threads::Threads ${CMAKE_DL_LIBS})
  target_compile_options(plugin_input_tsan_test PRIVATE -fsanitize=thread -g -O1)
  target_compile_definitions(plugin_input_tsan_test PRIVATE TVK_WHOLE_RUNTIME)
  target_link_options(plugin_input_tsan_test PRIVATE -fsanitize=thread)
  add_test(NAME plugin_input_tsan COMMAND plugin_input_tsan_test --gtest_filter=plugin_input.*)
  set_tests_properties(plugin_input_tsan PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:exitcode=66")
endif()
