# Cross build for 64-bit ARM Linux with Debian's cross toolchain (crossbuild-essential-arm64) and
# the multiarch :arm64 libraries. Programs built here (the tests, the host tool, and the helper
# that writes the LV2 description by loading the built module) run under qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

# The target's libraries and pkg-config files are the multiarch :arm64 ones.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for the target")

# JUCE's CMake package is the build machine's: its juceaide runs here, while the modules are
# sources compiled for the target.
set(JUCE_DIR /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "JUCE's CMake package")
