# Libraries the engine links beyond SDL2 and inih: OpenGL through libepoxy (which also reaches
# EGL for the surfaceless contexts), stb's image reader and writer, and Assimp for model import.
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
target_link_libraries(vantor_engine PUBLIC PkgConfig::EPOXY PkgConfig::STB assimp)

# The SPIR-V validator checks every compiled shader before the driver is given it.
find_package(SPIRV-Tools REQUIRED)
target_link_libraries(vantor_engine PUBLIC SPIRV-Tools-static)
