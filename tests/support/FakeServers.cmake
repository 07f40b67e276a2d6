# The fake servers: the local fake backend, a library for the native tests and the standalone
# `fake-backend` for end-to-end runs, and a StatusNotifierWatcher for the end-to-end tray
# scenarios. Included from the top-level CMakeLists.txt before the areas, so that Ninja (which
# starts ready steps in the order of their definition) builds them early: the end-to-end scenarios
# need only these and the executable. Both executables go to tests/ of the build.
find_package(ZLIB REQUIRED)
add_library(vorlo_fake_backend STATIC ${CMAKE_CURRENT_LIST_DIR}/fake_backend.cpp)
target_include_directories(vorlo_fake_backend PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vorlo_fake_backend PUBLIC vorlo_base Boost::headers nlohmann_json::nlohmann_json ZLIB::ZLIB Threads::Threads)
add_executable(fake-backend ${CMAKE_CURRENT_LIST_DIR}/fake_backend_main.cpp)
target_link_libraries(fake-backend PRIVATE vorlo_fake_backend)
set_target_properties(fake-backend PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_executable(fake-sni-watcher ${CMAKE_CURRENT_LIST_DIR}/fake_sni_watcher_main.cpp)
target_link_libraries(fake-sni-watcher PRIVATE PkgConfig::GIO)
set_target_properties(fake-sni-watcher PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
