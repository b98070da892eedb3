# Libraries the engine links beyond SDL2 and inih, one line per dependency.
target_link_libraries(vantor_engine PUBLIC assimp)
target_link_libraries(vantor_engine PUBLIC stb)
