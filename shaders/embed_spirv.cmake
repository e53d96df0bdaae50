# Writes the C++ source that carries one SPIR-V module: cmake -DSPV=<module>
# -DOUT=<source> -DNAME=<program> -P embed_spirv.cmake
file(READ ${SPV} hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "${SPV} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT}
     "// Generated from shaders/${NAME}.comp at build time.\n"
     "#include \"gpu/shader_modules.hpp\"\n"
     "namespace quilm::spirv {\n"
     "namespace {\n"
     "alignas(4) const std::uint8_t BYTES[] = {${bytes}};\n"
     "}\n"
     "extern const SpirvModule ${NAME} = {BYTES, sizeof BYTES};\n"
     "}\n")
